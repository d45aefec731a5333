// Pointer events on the editor's window: knob drags as the host reads them back, presses,
// Shift for fine steps, the real pointer and keyboard, and the exclusion with the audio thread.
#include "editor_host.h"

namespace x11test {
namespace {

class Mouse : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
        openEditor();
        ASSERT_TRUE(waitForFirstPaint());
    }
};

TEST_F(Mouse, DragsTurnTheKnobAsTheHostReadsItBack) {
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        plugin->setParameter(0, 0.25f);
        const unsigned state = c.shift ? ShiftMask : 0;
        press(kKnobX, kKnobY, 1, state);
        for (const Move& m : c.moves) move(kKnobX + m.dx, kKnobY + m.dy, Button1Mask | state);
        release(kKnobX, kKnobY);
        EXPECT_NEAR(readParameter(0), c.expected, 1e-6f);
    }
    // A right drag within the window turns the knob; outside it the moves are not followed,
    // as only the left button holds the pointer on Windows.
    plugin->setParameter(0, 0.25f);
    press(kKnobX, kKnobY, 3);
    move(kKnobX + 60, kKnobY, Button3Mask);
    move(kKnobX + 400, kKnobY, Button3Mask);
    release(kKnobX + 400, kKnobY, 3);
    EXPECT_NEAR(readParameter(0), 0.55f, 1e-6f);
}

TEST_F(Mouse, APressAloneChangesNothing) {
    plugin->setParameter(0, 0.25f);
    press(kKnobX, kKnobY);
    EXPECT_NEAR(readParameter(0), 0.25f, 1e-6f);
    EXPECT_EQ(instrument().paramValues[0].load(), 0.25f);
    release(kKnobX, kKnobY);
    // A move after the release drags nothing.
    move(kKnobX + 100, kKnobY, 0);
    EXPECT_NEAR(readParameter(0), 0.25f, 1e-6f);
}

TEST_F(Mouse, APressElsewhereReappliesTheFocusedKnobsValue) {
    plugin->setParameter(0, 0.5f);
    press(kKnobX, kKnobY);
    release(kKnobX, kKnobY);
    instrument().engine->program->window = 10;  // changed behind the editor's back
    press(kEmptyX, kEmptyY);
    release(kEmptyX, kEmptyY);
    EXPECT_EQ(instrument().engine->program->window, 50);
    instrument().engine->program->window = 10;
    press(kEmptyX, kEmptyY);  // nothing has the focus any more
    EXPECT_EQ(instrument().engine->program->window, 10);
}

TEST_F(Mouse, TheRealPointerAndShiftKeyTurnTheKnob) {
    plugin->setParameter(0, 0.25f);
    realPress(kKnobX, kKnobY);
    realMove(kKnobX + 50, kKnobY);
    EXPECT_NEAR(readParameter(0), 0.5f, 1e-6f);
    realShift(true);
    realMove(kKnobX + 50, kKnobY - 150);  // up 150 with Shift: 0.15
    realShift(false);
    realMove(kKnobX + 50, kKnobY - 390);  // outside the window, still held by the press
    realRelease();
    EXPECT_NEAR(readParameter(0), 1.0f, 1e-6f);
    realMove(kKnobX, kKnobY);  // no button: nothing follows
    EXPECT_NEAR(readParameter(0), 1.0f, 1e-6f);
}

TEST_F(Mouse, AMoveMarksTheKnobsControlsDirtyAndRepaints) {
    ASSERT_TRUE(repaint());  // both full paints done
    ASSERT_TRUE(repaint());
    ASSERT_EQ(instrument().fullRedraw, 0);
    press(64 + 28, kKnobY);  // "Modulation"
    const int before = paints();
    move(64 + 28 + 10, kKnobY);
    EXPECT_TRUE(waitForPaints(before + 1));
    release(0, 0);
}

TEST_F(Mouse, ADragWaitsWhileTheAudioThreadIsInTheEngine) {
    plugin->setParameter(0, 0.25f);
    const int8_t windowBefore = instrument().engine->program->window;
    press(kKnobX, kKnobY);
    BusyAudioSide audio(object());
    move(kKnobX + 100, kKnobY);  // the editor waits until the audio side has left
    audio.join();
    release(kKnobX, kKnobY);
    EXPECT_EQ(audio.seenBusy.load(), 1);
    EXPECT_EQ(audio.windowWhileBlocked.load(), windowBefore);
    EXPECT_EQ(instrument().engine->program->window, 75);
    EXPECT_EQ(object().busy.editorBusy.load(), 0);
}

TEST_F(Mouse, DragsWhileTheAudioThreadRenders) {
    RenderingAudioThread audio(*plugin);
    press(kKnobX, kKnobY);
    for (int i = 0; i < 100; ++i) move(kKnobX + (i % 2 == 0 ? 100 : 0), kKnobY);
    release(kKnobX, kKnobY);
    audio.join();
    EXPECT_EQ(object().busy.editorBusy.load(), 0);
    EXPECT_EQ(object().busy.audioBusy.load(), 0);
}

}  // namespace
}  // namespace x11test
