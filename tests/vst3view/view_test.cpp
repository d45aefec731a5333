// The editor view as a VST 3 host embeds it: the platform type, the fixed size, the window in
// the host's parent with the shared recipe's paint, a knob drag that reaches the host as
// beginEdit, performEdit and endEdit, a host change that shows on the knob, and the close.
#include <gtest/gtest.h>

#include <string>

#include "host/vst3_host.h"
#include "view_platform.h"

namespace vst3viewtest {
namespace {

using namespace Steinberg;
using editortest::kEditorHeight;
using editortest::kEditorWidth;
using editortest::kKnobX;
using editortest::kKnobY;
using fennomar::host::vst3::Vst3Plugin;

class Vst3View : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        host = makeHostWindow(why);
        ASSERT_TRUE(host) << why;
        std::string error;
        plugin = Vst3Plugin::load(FENNOMAR_VST3_BUNDLE, error);
        ASSERT_TRUE(plugin) << error;
        view = plugin->controller()->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (view != nullptr) view->release();
        plugin.reset();
        host.reset();
    }

    // Attaches the view and waits for its window and first paint (the recipe's background).
    uintptr_t open() {
        EXPECT_EQ(view->setFrame(&host->frame), kResultOk);
        EXPECT_EQ(view->attached(host->parent(), host->platformType()), kResultOk);
        uintptr_t window = 0;
        EXPECT_TRUE(host->pumpUntil([&] {
            window = host->child();
            return window != 0 && host->capture(window).at(1, 1) == editortest::kBackground;
        })) << "no window, or no paint";
        return window;
    }

    std::unique_ptr<HostWindow> host;
    std::unique_ptr<Vst3Plugin> plugin;
    IPlugView* view = nullptr;
};

TEST_F(Vst3View, OpensPaintsTakesADragShowsHostChangesAndCloses) {
    EXPECT_EQ(view->isPlatformTypeSupported(host->platformType()), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), kEditorWidth);
    EXPECT_EQ(size.getHeight(), kEditorHeight);
    EXPECT_EQ(view->canResize(), kResultFalse);
    ViewRect wanted(0, 0, 800, 600);
    view->checkSizeConstraint(&wanted);
    EXPECT_EQ(wanted.getWidth(), kEditorWidth);

    const uintptr_t window = open();
    ASSERT_NE(window, 0u);
    int width = 0, height = 0;
    host->childSize(window, width, height);
    EXPECT_EQ(width, kEditorWidth);
    EXPECT_EQ(height, kEditorHeight);
    const Capture painted = host->capture(window);
    for (const editortest::PixelCase& p : editortest::kShapePixels) EXPECT_EQ(painted.at(p.x, p.y), p.colour) << p.what;

    // A drag on the "Window" knob: one edit of parameter 0, the host's value its last value.
    Vst::IEditController* controller = plugin->controller();
    controller->setParamNormalized(0, 0.25);
    auto& records = plugin->handler().records;
    records.clear();
    host->drag(window, kKnobX, kKnobY, 100);
    ASSERT_TRUE(host->pumpUntil([&] { return !records.empty() && records.back().kind == 'e'; })) << "no endEdit";
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front().kind, 'b');
    EXPECT_EQ(records.front().id, 0u);
    EXPECT_EQ(records[records.size() - 2].kind, 'p');
    EXPECT_NEAR(records[records.size() - 2].value, 0.75, 1e-6);
    EXPECT_NEAR(controller->getParamNormalized(0), 0.75, 1e-6);
    for (const auto& record : records) EXPECT_EQ(record.id, 0u);

    // A host change shows on the knob: the pixels change.
    const Capture before = host->capture(window);
    controller->setParamNormalized(0, 0.0);
    EXPECT_TRUE(host->pumpUntil([&] { return host->capture(window).pixels != before.pixels; }))
        << "the knob did not follow the host";

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(host->pumpUntil([&] { return !host->childExists(window); }));
    // Opened again after the close.
    EXPECT_NE(open(), 0u);
    EXPECT_EQ(view->removed(), kResultOk);
}

#ifndef _WIN32
// The host's run loop takes the connection's events (a handler on its descriptor) and the
// frame's repaints (a timer) while the view is attached; without one, the editor's own thread
// does, and a drag reaches the host all the same.
TEST_F(Vst3View, UsesTheHostsRunLoopWhereOfferedElseItsOwnThread) {
    ASSERT_NE(open(), 0u);
    EXPECT_EQ(host->frame.handlers.size(), 1u);
    EXPECT_EQ(host->frame.timers.size(), 1u);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(host->frame.handlers.empty());
    EXPECT_TRUE(host->frame.timers.empty());

    host->frame.runLoop = false;
    const uintptr_t window = open();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(host->frame.handlers.empty());
    plugin->controller()->setParamNormalized(0, 0.25);
    auto& records = plugin->handler().records;
    records.clear();
    host->drag(window, kKnobX, kKnobY, 100);
    ASSERT_TRUE(host->pumpUntil([&] { return !records.empty() && records.back().kind == 'e'; })) << "no endEdit";
    EXPECT_EQ(records.front().kind, 'b');
    EXPECT_NEAR(plugin->controller()->getParamNormalized(0), 0.75, 1e-6);
    EXPECT_EQ(view->removed(), kResultOk);
}
#endif

TEST_F(Vst3View, ReleasedWhileOpenClosesItsWindow) {
    const uintptr_t window = open();
    ASSERT_NE(window, 0u);
    view->release();
    view = nullptr;
    EXPECT_TRUE(host->pumpUntil([&] { return !host->childExists(window); }));
}

}  // namespace
}  // namespace vst3viewtest
