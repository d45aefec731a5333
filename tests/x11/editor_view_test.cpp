// The editor view as the formats other than VST 2.4 open it (plugin/editor_view.h), on a
// PluginCore of this process with an edit sink that records what a host would be told: knob
// drags as edits of their parameter, the title's press as none, a host change shown within a
// frame, and the connection's descriptor for a host's run loop.
#include <poll.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "editor_host.h"
#include "plugin/editor_view.h"

namespace x11test {
namespace {

using namespace editortest::gestures;

class EditorView : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        core = std::make_unique<fennomar::PluginCore>();
        fennomar::initPlugin(*core, 44100.0f, 512);
        core->editSink = {this, [](void* c, int32_t i) { record(c, 'b', i, 0.0f); },
                          [](void* c, int32_t i, float v) { record(c, 'p', i, v); },
                          [](void* c, int32_t i) { record(c, 'e', i, 0.0f); }, nullptr};
        view = fennomar::createEditorView(*core);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        fennomar::destroyEditorView(view);
        editor = 0;
        fennomar::releasePlugin(*core);
        EditorTest::TearDown();
    }
    static void record(void* context, char kind, int32_t index, float value) {
        auto* self = static_cast<EditorView*>(context);
        std::lock_guard<std::mutex> guard(self->callsLock);
        self->recorded.push_back({kind, index, value});
    }
    // What the sink was told so far, taken out.
    std::vector<Edit> takeCalls() {
        std::lock_guard<std::mutex> guard(callsLock);
        return std::exchange(recorded, {});
    }
    void open() {
        ASSERT_TRUE(fennomar::openEditorView(view, reinterpret_cast<void*>(hostWindow->window())));
        ASSERT_NO_FATAL_FAILURE(findEditor());
        ASSERT_TRUE(waitUntil([&] { return std::atomic_ref<int32_t>(core->instrument.fullRedraw).load() < 2; }));
        // The first paint has begun; on a loaded machine it may reach the screen a little later.
        ASSERT_TRUE(waitUntil([&] { return capture().at(1, 1) == kBackground; }));
    }
    void close() {
        fennomar::closeEditorView(view);
        editor = 0;
    }
    fennomar::Instrument& model() { return core->instrument; }

    std::unique_ptr<fennomar::PluginCore> core;
    fennomar::EditorView* view = nullptr;
    std::mutex callsLock;
    std::vector<Edit> recorded;  // written on the view's thread
};

TEST_F(EditorView, PaintsTheSameEditorAsAChildWindow) {
    int32_t width = 0, height = 0;
    fennomar::editorViewSize(*core, &width, &height);
    EXPECT_EQ(width, kEditorWidth);
    EXPECT_EQ(height, kEditorHeight);
    fennomar::setParam(*core, 1, 0.5f);
    open();
    const Capture c = capture();
    ASSERT_EQ(c.width, kEditorWidth);
    ASSERT_EQ(c.height, kEditorHeight);
    EXPECT_EQ(c.at(1, 1), kBackground);
    EXPECT_EQ(onArc(c, 64, 180.0), kBlueInk);
    EXPECT_EQ(onArc(c, 64, 0.0), kTrack);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(model().editorWindow), editor);
}

TEST_F(EditorView, KnobDragsReachTheHostAsEditsOfTheirParameter) {
    const auto step = [&](const Step& s) {
        switch (s.kind) {
        case Step::press: press(s.x, s.y); break;
        case Step::rightPress: press(s.x, s.y, 3); break;
        case Step::move: move(s.x, s.y); break;
        case Step::release: release(s.x, s.y); break;
        case Step::loseCapture: break;  // X11 has no mouse capture: those cases are left out
        case Step::close: close(); break;
        case Step::reopen: open(); break;
        }
    };
    expectKnobGestures({*core, view, [&] { open(); }, step, [&] { return takeCalls(); }});
}

TEST_F(EditorView, HostChangesAreShownWithinAFrame) {
    fennomar::setParam(*core, 1, 0.2f);
    open();
    ASSERT_EQ(onArc(capture(), 64, -10.0), kTrack);
    std::thread audio([&] { fennomar::setParam(*core, 1, 0.9f); });  // flags only
    audio.join();
    EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, -10.0) == kBlueInk; }, 2000));
    // A program selection owes a full paint: every knob follows.
    fennomar::selectProgram(*core, 4);
    EXPECT_TRUE(waitUntil([&] { return std::atomic_ref<int32_t>(model().fullRedraw).load() == 0; }, 2000));
    EXPECT_TRUE(takeCalls().empty()) << "host changes are not edits";
}

TEST_F(EditorView, AHostRunLoopDrivesTheViewThroughItsDescriptor) {
    EXPECT_EQ(fennomar::editorViewFd(view), -1);
    open();
    const int fd = fennomar::editorViewFd(view);
    ASSERT_GE(fd, 0);
    // The host's loop: idle when the connection is readable or a frame has passed.
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 16);
            fennomar::idleEditorView(view);
        }
    });
    fennomar::setParam(*core, 0, 0.25f);
    press(kKnobX, kKnobY);
    move(kKnobX + 100, kKnobY);
    release(kKnobX + 100, kKnobY);
    stop = true;
    loop.join();
    EXPECT_NEAR(fennomar::paramValue(*core, 0, nullptr), 0.75f, 1e-6f);
    close();
    EXPECT_EQ(fennomar::editorViewFd(view), -1);
}

}  // namespace
}  // namespace x11test
