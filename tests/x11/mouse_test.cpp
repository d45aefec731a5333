// Pointer events on the editor's window: knob drags as the host reads them back, presses,
// Shift for fine steps, the real pointer and keyboard, and the exclusion with the audio thread.
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <utility>

#include "editor_host.h"

namespace x11test {
namespace {

constexpr int kKnobX = 32, kKnobY = 52;  // centre of the "Window" knob

class Mouse : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
        openEditor();
        ASSERT_TRUE(waitForFirstPaint());
    }
    // Sets "Window" to `from` through the host, drags the knob by the steps and releases.
    float dragWindowKnob(float from, unsigned state, std::initializer_list<std::pair<int, int>> steps) {
        plugin->setParameter(0, from);
        press(kKnobX, kKnobY, 1, state);
        for (auto [dx, dy] : steps) move(kKnobX + dx, kKnobY + dy, Button1Mask | state);
        release(kKnobX, kKnobY);
        return readParameter(0);
    }
};

TEST_F(Mouse, DragsTurnTheKnobAsTheHostReadsItBack) {
    struct Case {
        const char* name;
        unsigned state;
        std::initializer_list<std::pair<int, int>> steps;  // pointer offsets from the press
        float expected;
    } cases[] = {
        {"100 right", 0, {{100, 0}}, 0.75f},
        {"100 up", 0, {{0, -100}}, 0.75f},
        {"100 up and 30 left counts the 100", 0, {{-30, -100}}, 0.75f},
        {"a tie takes the horizontal", 0, {{-40, -40}}, 0.05f},
        {"100 down", 0, {{0, 100}}, 0.0f},
        {"Shift: five times slower", ShiftMask, {{100, 0}}, 0.35f},
        {"steps add up from the previous one", 0, {{20, 0}, {40, 0}, {60, -10}}, 0.55f},
        {"beyond 1 stays 1, back lowers at once", 0, {{200, 0}, {180, 0}}, 0.9f},
        {"below 0 stays 0, back raises at once", 0, {{-200, 0}, {-180, 0}}, 0.1f},
        {"positions outside the window are signed", 0, {{0, -140}}, 0.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(dragWindowKnob(0.25f, c.state, c.steps), c.expected, 1e-6f);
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
    press(362, 102);                            // empty space
    release(362, 102);
    EXPECT_EQ(instrument().engine->program->window, 50);
    instrument().engine->program->window = 10;
    press(362, 102);  // nothing has the focus any more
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
    fennomar::BusyFlags& busy = object().busy;
    const int8_t windowBefore = instrument().engine->program->window;
    std::atomic<int> seenBusy{-1};
    std::atomic<int> windowWhileBlocked{-1000};
    press(kKnobX, kKnobY);
    busy.audioBusy = 1;  // as if a render were under way
    std::thread audio([&] {
        const auto start = std::chrono::steady_clock::now();
        while (busy.editorBusy.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::yield();
        seenBusy = busy.editorBusy.load();
        windowWhileBlocked = instrument().engine->program->window;
        busy.audioBusy = 0;
    });
    move(kKnobX + 100, kKnobY);  // the editor waits until the audio side has left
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
    for (int i = 0; i < 100; ++i) move(kKnobX + (i % 2 == 0 ? 100 : 0), kKnobY);
    release(kKnobX, kKnobY);
    stop = true;
    audio.join();
    EXPECT_EQ(object().busy.editorBusy.load(), 0);
    EXPECT_EQ(object().busy.audioBusy.load(), 0);
}

}  // namespace
}  // namespace x11test
