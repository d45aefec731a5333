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

struct SinkCall {
    char kind;  // 'b'egin, 'p'erform, 'e'nd
    int32_t index;
    float value;  // perform only
    bool operator==(const SinkCall& o) const { return kind == o.kind && index == o.index && value == o.value; }
};
std::ostream& operator<<(std::ostream& out, const SinkCall& c) {
    out << c.kind << c.index;
    if (c.kind == 'p') out << "=" << c.value;
    return out;
}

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
    std::vector<SinkCall> takeCalls() {
        std::lock_guard<std::mutex> guard(callsLock);
        return std::exchange(recorded, {});
    }
    void open() {
        ASSERT_TRUE(fennomar::openEditorView(view, reinterpret_cast<void*>(hostWindow->window())));
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        ASSERT_TRUE(XQueryTree(display, hostWindow->window(), &root, &parent, &children, &count));
        editor = count == 1 ? children[0] : 0;
        if (children != nullptr) XFree(children);
        ASSERT_EQ(count, 1u);
        ASSERT_TRUE(waitUntil([&] { return std::atomic_ref<int32_t>(core->instrument.fullRedraw).load() < 2; }));
    }
    void close() {
        fennomar::closeEditorView(view);
        editor = 0;
    }
    fennomar::Instrument& model() { return core->instrument; }

    std::unique_ptr<fennomar::PluginCore> core;
    fennomar::EditorView* view = nullptr;
    std::mutex callsLock;
    std::vector<SinkCall> recorded;  // written on the view's thread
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

// Pointer steps on the "Window" knob (kKnobX, kKnobY) and the title, with closes in between;
// the same cases as the Windows view's, but for the capture, which X11 has not.
struct Step {
    enum Kind { press, rightPress, move, release, close, reopen } kind;
    int x = 0, y = 0;
};
struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<SinkCall> calls;  // from "Window" at 0.25
    float window;                 // "Window" afterwards
};
SinkCall begin(int32_t index) { return {'b', index, 0.0f}; }
SinkCall perform(int32_t index, float value) { return {'p', index, value}; }
SinkCall end(int32_t index) { return {'e', index, 0.0f}; }
constexpr int kModulationX = 64 + 28;  // centre of the "Modulation" knob
constexpr int kEmptyX = 363, kEmptyY = 103;
const GestureCase kGestureCases[] = {
    {"a drag is one edit",
     {{Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX + 20, kKnobY},
      {Step::move, kKnobX + 100, kKnobY},
      {Step::release, kKnobX + 100, kKnobY}},
     {begin(0), perform(0, 0.35f), perform(0, 0.75f), end(0)},
     0.75f},
    {"a press alone is an edit without a value",
     {{Step::press, kKnobX, kKnobY}, {Step::release, kKnobX, kKnobY}},
     {begin(0), end(0)},
     0.25f},
    {"the title is no parameter", {{Step::press, kTitleX, kTitleY}, {Step::release, kTitleX, kTitleY}}, {}, 0.25f},
    {"the focus re-applied at the next press is an edit of its own",
     {{Step::press, kKnobX, kKnobY},
      {Step::release, kKnobX, kKnobY},
      {Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX, kKnobY - 100},
      {Step::release, kKnobX, kKnobY - 100},
      {Step::press, kEmptyX, kEmptyY},
      {Step::release, kEmptyX, kEmptyY}},
     {begin(0), end(0), begin(0), perform(0, 0.25f), end(0), begin(0), perform(0, 0.75f), end(0), begin(0),
      perform(0, 0.75f), end(0)},
     0.75f},
    {"a press without the last release ends that edit first",
     {{Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX + 100, kKnobY},
      {Step::rightPress, kModulationX, kKnobY},
      {Step::release, kModulationX, kKnobY}},
     {begin(0), perform(0, 0.75f), end(0), begin(0), perform(0, 0.75f), end(0), begin(1), end(1)},
     0.75f},
    {"a close ends the edit, a drag that outlives it begins a new one",
     {{Step::press, kKnobX, kKnobY},
      {Step::move, kKnobX + 100, kKnobY},
      {Step::close},
      {Step::reopen},
      {Step::move, kKnobX + 120, kKnobY},
      {Step::release, kKnobX + 120, kKnobY}},
     {begin(0), perform(0, 0.75f), end(0), begin(0), perform(0, 0.85f), end(0)},
     0.85f},
};

TEST_F(EditorView, KnobDragsReachTheHostAsEditsOfTheirParameter) {
    for (const GestureCase& c : kGestureCases) {
        SCOPED_TRACE(c.name);
        fennomar::destroyEditorView(view);  // a fresh view: no focus or drag left over
        view = fennomar::createEditorView(*core);
        ASSERT_NE(view, nullptr);
        fennomar::setParam(*core, 0, 0.25f);
        open();
        takeCalls();
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::press: press(s.x, s.y); break;
            case Step::rightPress: press(s.x, s.y, 3); break;
            case Step::move: move(s.x, s.y); break;
            case Step::release: release(s.x, s.y); break;
            case Step::close: close(); break;
            case Step::reopen: open(); break;
            }
        }
        EXPECT_EQ(takeCalls(), c.calls);
        EXPECT_NEAR(fennomar::paramValue(*core, 0, nullptr), c.window, 1e-6f);
    }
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
