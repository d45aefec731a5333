// Opening and closing the editor many times, two instances at once, closing while the audio
// thread renders, and hosts that never call effEditIdle or call it from another thread:
// nothing may be left behind (threads, open files, X clients and their resources).
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "editor_host.h"
// After editor_host.h, which brings Xlib after GoogleTest.
#include <X11/extensions/XRes.h>

namespace x11test {
namespace {

class Lifecycle : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
        // The first open loads the fonts and the server connection's libraries for good.
        openEditor();
        ASSERT_TRUE(waitForFirstPaint());
        closeEditor();
        baseline = holdings();
    }
    // The resources that the editor's client holds on the server, by type.
    std::map<std::string, int> editorResources() {
        std::map<std::string, int> held;
        int clients = 0;
        XResClient* list = nullptr;
        XResQueryClients(display, &clients, &list);
        for (int i = 0; i < clients; ++i) {
            if ((editor & ~list[i].resource_mask) != list[i].resource_base) continue;
            int types = 0;
            XResType* counts = nullptr;
            XResQueryClientResources(display, list[i].resource_base, &types, &counts);
            for (int t = 0; t < types; ++t) {
                char* name = XGetAtomName(display, counts[t].resource_type);
                held[name] += static_cast<int>(counts[t].count);
                XFree(name);
            }
            if (counts != nullptr) XFree(counts);
        }
        if (list != nullptr) XFree(list);
        return held;
    }
    // The server sees a closed connection a moment after the plug-in has closed it.
    void expectBaseline() {
        EXPECT_TRUE(waitUntil([&] { return holdings() == baseline; }, 2000)) << holdings() << " against " << baseline;
    }
    Holdings baseline;
};

TEST_F(Lifecycle, ReopeningKeepsTheLayoutAndLeavesNothingBehind) {
    constexpr int kRounds = 25;
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    fennomar::ControlNode* head = instrument().controls;
    ASSERT_NE(head, nullptr);
    head->value = 0.5f;  // a fresh layout would clear it
    const std::map<std::string, int> held = editorResources();
    EXPECT_EQ(held.at("WINDOW"), 1);
    EXPECT_EQ(held.at("GC"), 1);
    EXPECT_EQ(held.count("PIXMAP"), 0u);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Window previous = editor;
        closeEditor();
        EXPECT_EQ(instrument().editorWindow, nullptr);
        expectBaseline();
        XWindowAttributes attributes;
        EXPECT_FALSE(XGetWindowAttributes(display, previous, &attributes) != 0 && attributes.map_state == IsViewable);
        openEditor();
        // Open owes two full paints; the editor's own thread may already be making them.
        std::atomic_ref<int32_t> owed(instrument().fullRedraw);
        EXPECT_GE(owed.load(), 0);
        EXPECT_LE(owed.load(), 2);
        ASSERT_TRUE(waitForFirstPaint()) << "paint did not come";
        EXPECT_EQ(editorResources(), held);
    }
    EXPECT_EQ(instrument().controls, head);
    EXPECT_EQ(head->value, 0.5f);
    closeEditor();
    expectBaseline();
}

TEST_F(Lifecycle, RepeatedOpenAndCloseFromTheHostKeepOneWindow) {
    openEditor();
    openEditor();  // a second open without a close replaces the window: still one child
    ASSERT_TRUE(waitForFirstPaint());
    plugin->dispatch(vst::effEditClose);
    plugin->dispatch(vst::effEditClose);
    editor = 0;
    expectBaseline();
    openEditor();
    EXPECT_TRUE(waitForFirstPaint());
}

TEST_F(Lifecycle, TwoInstancesAtOnce) {
    std::string error;
    auto second = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    ASSERT_NE(second, nullptr) << error;
    second->start(44100.0f, 512);
    HostWindow otherHost(display, 200, 400);
    openEditor();
    ASSERT_EQ(second->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(otherHost.window())), 1);
    ASSERT_TRUE(waitForFirstPaint());
    // Each editor turns its own instance's knob.
    plugin->setParameter(0, 0.25f);
    second->setParameter(0, 0.25f);
    press(kKnobX, kKnobY);
    move(kKnobX + 100, kKnobY);
    release(kKnobX, kKnobY);
    EXPECT_NEAR(readParameter(0), 0.75f, 1e-6f);
    second->getParameter(5);
    EXPECT_NEAR(second->getParameter(0), 0.25f, 1e-6f);
    auto& otherInstrument = effectObject(second->effect()).core.instrument;
    EXPECT_TRUE(waitUntil([&] { return std::atomic_ref<int32_t>(otherInstrument.fullRedraw).load() < 2; }));
    second->dispatch(vst::effEditClose);
    closeEditor();
    second->close();
    expectBaseline();
}

TEST_F(Lifecycle, ClosingWhileTheAudioThreadRendersAndTheKnobTurns) {
    RenderingAudioThread audio(*plugin, 128);
    for (int round = 0; round < 5; ++round) {
        openEditor();
        press(kKnobX, kKnobY);
        move(kKnobX + 30 * (round + 1), kKnobY);
        plugin->setProgram(round);  // a full repaint asked for from the host's thread
        closeEditor();              // with the press still held
    }
    audio.join();
    EXPECT_EQ(object().core.busy.editorBusy.load(), 0);
    expectBaseline();
}

TEST_F(Lifecycle, ClosingTheEffectWithTheEditorOpenReleasesEverything) {
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    editor = 0;  // the effect's destruction closes it
    plugin->close();
    XSync(display, False);
    expectBaseline();
}

TEST_F(Lifecycle, AHostThatNeverCallsIdle) {
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    plugin->setParameter(0, 0.25f);
    press(kKnobX, kKnobY);
    move(kKnobX, kKnobY - 50);
    release(kKnobX, kKnobY);
    EXPECT_NEAR(readParameter(0), 0.5f, 1e-6f);
}

TEST_F(Lifecycle, AHostThatCallsIdleFromAnotherThreadThenStops) {
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread idler([&] {
        while (!stop) {
            plugin->dispatch(vst::effEditIdle);
            ++calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    plugin->setParameter(0, 0.25f);
    press(kKnobX, kKnobY);
    move(kKnobX + 50, kKnobY);
    release(kKnobX, kKnobY);
    EXPECT_NEAR(readParameter(0), 0.5f, 1e-6f);
    closeEditor();  // while the other thread keeps calling effEditIdle
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    stop = true;
    idler.join();
    EXPECT_GT(calls.load(), 0);
    // The calls have stopped: the editor's own thread takes the events over.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    press(kKnobX, kKnobY);
    move(kKnobX + 50, kKnobY);
    release(kKnobX, kKnobY);
    EXPECT_NEAR(readParameter(0), 0.75f, 1e-6f);
    closeEditor();
    expectBaseline();
}

}  // namespace
}  // namespace x11test
