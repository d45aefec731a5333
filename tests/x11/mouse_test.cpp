// Pointer events on the editor's window: knob drags as the host reads them back, presses,
// Shift for fine steps, the real pointer and keyboard, and the exclusion with the audio thread.
// The scenarios that both editors share are in tests/editor_cases.h; this file drives them.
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

TEST_F(Mouse, APressAloneChangesNothing) { expectAPressAloneChangesNothing(*plugin, pointer()); }

TEST_F(Mouse, APressElsewhereReappliesTheFocusedKnobsValue) {
    expectAPressElsewhereReappliesTheFocusedKnobsValue(*plugin, pointer());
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
    expectADragWaitsWhileTheAudioThreadIsInTheEngine(*plugin, pointer(), /*busyBeforePress=*/false);
}

TEST_F(Mouse, DragsWhileTheAudioThreadRenders) { expectDragsWhileTheAudioThreadRenders(*plugin, pointer(), 100); }

}  // namespace
}  // namespace x11test
