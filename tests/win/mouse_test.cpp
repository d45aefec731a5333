// Real mouse messages posted to the editor's window: knob drags as the host reads them back,
// presses, Shift for fine steps, and the exclusion with the audio thread.
#include "editor_fixture.h"

namespace wintest {
namespace {

class Mouse : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
        openEditor();
        ASSERT_TRUE(waitForPaints(1));
    }
    void setShift(bool down) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = down ? 0x80 : 0;
        SetKeyboardState(keys);
    }
};

TEST_F(Mouse, DragsTurnTheKnobAsTheHostReadsItBack) {
    for (const DragCase& c : kDragCases) {
        SCOPED_TRACE(c.name);
        plugin->setParameter(0, 0.25f);
        setShift(c.shift);
        press(kKnobX, kKnobY);
        for (const Move& m : c.moves) move(kKnobX + m.dx, kKnobY + m.dy);
        release(kKnobX, kKnobY);
        setShift(false);
        EXPECT_NEAR(readParameter(0), c.expected, 1e-6f);
    }
}

TEST_F(Mouse, APressAloneChangesNothing) {
    plugin->setParameter(0, 0.25f);
    press(kKnobX, kKnobY);
    EXPECT_NEAR(readParameter(0), 0.25f, 1e-6f);
    EXPECT_EQ(instrument().paramValues[0].load(), 0.25f);
    release(kKnobX, kKnobY);
    // A move after the release drags nothing.
    move(kKnobX + 100, kKnobY);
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

TEST_F(Mouse, AMoveMarksTheKnobsControlsDirtyAndRepaints) {
    ASSERT_TRUE(repaint());
    ASSERT_TRUE(repaint());  // both full paints done
    for (auto* c = instrument().controls; c != nullptr; c = c->next) c->dirty = 0;
    press(64 + 28, kKnobY);  // "Modulation"
    const int paints = completedPaints;
    // Only the move is dispatched here, so that its dirty marks are seen before the paint.
    PostMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(64 + 28 + 10, kKnobY));
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, editor, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    DispatchMessageA(&message);
    int dirty = 0;
    for (auto* c = instrument().controls; c != nullptr; c = c->next) dirty += c->dirty.load();
    EXPECT_EQ(dirty, 1);  // only knob 1: its parameter has no caption of the same id
    EXPECT_TRUE(waitForPaints(paints + 1));
    release(0, 0);
}

TEST_F(Mouse, ADragWaitsWhileTheAudioThreadIsInTheEngine) {
    plugin->setParameter(0, 0.25f);
    const int8_t windowBefore = instrument().engine->program->window;
    BusyAudioSide audio(object());
    press(kKnobX, kKnobY);
    move(kKnobX + 100, kKnobY);  // blocks in the editor until the audio side has left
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
    for (int i = 0; i < 200; ++i) move(kKnobX + (i % 2 == 0 ? 100 : 0), kKnobY);
    release(kKnobX, kKnobY);
    audio.join();
    EXPECT_EQ(object().busy.editorBusy.load(), 0);
    EXPECT_EQ(object().busy.audioBusy.load(), 0);
}

}  // namespace
}  // namespace wintest
