// Real mouse messages posted to the editor's window: knob drags as the host reads them back,
// presses, Shift for fine steps, and the exclusion with the audio thread.
// The scenarios that both editors share are in tests/editor_cases.h; this file drives them.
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

TEST_F(Mouse, APressAloneChangesNothing) { expectAPressAloneChangesNothing(*plugin, pointer()); }

TEST_F(Mouse, APressElsewhereReappliesTheFocusedKnobsValue) {
    expectAPressElsewhereReappliesTheFocusedKnobsValue(*plugin, pointer());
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
    expectADragWaitsWhileTheAudioThreadIsInTheEngine(*plugin, pointer(), /*busyBeforePress=*/true);
}

TEST_F(Mouse, DragsWhileTheAudioThreadRenders) { expectDragsWhileTheAudioThreadRenders(*plugin, pointer(), 200); }

}  // namespace
}  // namespace wintest
