// Real mouse messages posted to the editor's window: knob drags as the host reads them back,
// presses, Shift for fine steps, and the exclusion with the audio thread.
#include <atomic>
#include <thread>

#include "editor_fixture.h"

namespace wintest {
namespace {

constexpr int kKnobX = 32, kKnobY = 52;  // centre of the "Window" knob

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
    // Sets "Window" to `from` through the host, drags the knob by the steps and releases.
    float dragWindowKnob(float from, std::initializer_list<std::pair<int, int>> steps) {
        plugin->setParameter(0, from);
        press(kKnobX, kKnobY);
        for (auto [dx, dy] : steps) move(kKnobX + dx, kKnobY + dy);
        release(kKnobX, kKnobY);
        return readParameter(0);
    }
};

TEST_F(Mouse, DragsTurnTheKnobAsTheHostReadsItBack) {
    struct Case {
        const char* name;
        bool shift;
        std::initializer_list<std::pair<int, int>> steps;  // pointer offsets from the press
        float expected;
    } cases[] = {
        {"100 right", false, {{100, 0}}, 0.75f},
        {"100 up", false, {{0, -100}}, 0.75f},
        {"100 up and 30 left counts the 100", false, {{-30, -100}}, 0.75f},
        {"a tie takes the horizontal", false, {{-40, -40}}, 0.05f},
        {"100 down", false, {{0, 100}}, 0.0f},
        {"Shift: five times slower", true, {{100, 0}}, 0.35f},
        {"steps add up from the previous one", false, {{20, 0}, {40, 0}, {60, -10}}, 0.55f},
        {"beyond 1 stays 1, back lowers at once", false, {{200, 0}, {180, 0}}, 0.9f},
        {"below 0 stays 0, back raises at once", false, {{-200, 0}, {-180, 0}}, 0.1f},
        {"negative positions are signed", false, {{0, -140}}, 0.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setShift(c.shift);
        EXPECT_NEAR(dragWindowKnob(0.25f, c.steps), c.expected, 1e-6f);
        setShift(false);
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
    press(362, 102);                            // empty space
    release(362, 102);
    EXPECT_EQ(instrument().engine->program->window, 50);
    instrument().engine->program->window = 10;
    press(362, 102);  // nothing has the focus any more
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
    fennomar::BusyFlags& busy = object().busy;
    const int8_t windowBefore = instrument().engine->program->window;
    std::atomic<int> seenBusy{-1};
    std::atomic<int> windowWhileBlocked{-1000};
    busy.audioBusy = 1;  // as if a render were under way
    std::thread audio([&] {
        const DWORD start = GetTickCount();
        while (busy.editorBusy.load() == 0 && GetTickCount() - start < 5000) Sleep(0);
        seenBusy = busy.editorBusy.load();
        windowWhileBlocked = instrument().engine->program->window;
        busy.audioBusy = 0;
    });
    press(kKnobX, kKnobY);
    move(kKnobX + 100, kKnobY);  // blocks in the editor until the audio side has left
    audio.join();
    release(kKnobX, kKnobY);
    EXPECT_EQ(seenBusy.load(), 1);
    EXPECT_EQ(windowWhileBlocked.load(), windowBefore);
    EXPECT_EQ(instrument().engine->program->window, 75);
    EXPECT_EQ(busy.editorBusy.load(), 0);
}

TEST_F(Mouse, DragsWhileTheAudioThreadRenders) {
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        fennomar::host::AudioBuffers out(2, 256);
        plugin->sendMidi({{0, 0x90, 60, 100}});
        while (!stop) plugin->process(out, 256);
    });
    press(kKnobX, kKnobY);
    for (int i = 0; i < 200; ++i) move(kKnobX + (i % 2 == 0 ? 100 : 0), kKnobY);
    release(kKnobX, kKnobY);
    stop = true;
    audio.join();
    EXPECT_EQ(object().busy.editorBusy.load(), 0);
    EXPECT_EQ(object().busy.audioBusy.load(), 0);
}

}  // namespace
}  // namespace wintest
