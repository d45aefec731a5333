// The editor through the gui extension, as a host embeds it: create, set parent, show, paint,
// a knob drag that reaches the host as a gesture with its values (by flush while not
// processing, by process while processing), a host change shown on the knob, hide, show,
// destroy. Windows: a parent HWND and posted mouse messages; Linux: a parent X window on the
// private display, the pointer moved with XTest.
#include <chrono>
#include <thread>

#include "clap_fixture.h"
#include "tests/editor_cases.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>
#endif

namespace {

using namespace editortest;
using fennomar::host::ClapEvent;
using fennomar::host::clapParam;

#if defined(_WIN32)
const char* const kApi = clap::CLAP_WINDOW_API_WIN32;

// A top-level window of the host's that holds the editor, and the host's message loop.
class Harness {
public:
    Harness() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "FennomarClapTestParent";
        RegisterClassA(&windowClass);
        parent_ = CreateWindowExA(0, "FennomarClapTestParent", "clap host", WS_POPUP | WS_VISIBLE, 60, 320, 420, 160,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetCursorPos(1000, 760);  // the real pointer stays away
    }
    ~Harness() { DestroyWindow(parent_); }
    bool ready() const { return parent_ != nullptr; }
    clap::clap_window window() const {
        clap::clap_window w{};
        w.api = kApi;
        w.win32 = parent_;
        return w;
    }
    bool editorShown() const { return editor() != nullptr; }
    // The host's loop: window messages and the plug-in's timers, until nothing waits.
    void pump(fennomar::host::ClapPlugin& plugin) {
        for (int round = 0; round < 20; ++round) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            plugin.runLoopOnce();
            Sleep(2);
        }
    }
    void press(int x, int y) { post(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
    void move(int x, int y) { post(WM_MOUSEMOVE, MK_LBUTTON, x, y); }
    void release(int x, int y) { post(WM_LBUTTONUP, 0, x, y); }
    Capture capture(fennomar::host::ClapPlugin& plugin) {
        // What the window shows now: no repaint is asked for here.
        HWND child = editor();
        pump(plugin);
        Capture c;
        c.width = kEditorWidth;
        c.height = kEditorHeight;
        c.pixels.resize(static_cast<size_t>(c.width) * c.height);
        HDC source = GetDC(child);
        HDC memory = CreateCompatibleDC(source);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = c.width;
        info.bmiHeader.biHeight = -c.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, c.width, c.height, source, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < c.pixels.size(); ++i) c.pixels[i] = p[i] & 0xFFFFFF;
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(child, source);
        return c;
    }

private:
    HWND editor() const { return GetWindow(parent_, GW_CHILD); }
    void post(UINT message, WPARAM wParam, int x, int y) {
        PostMessageA(editor(), message, wParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    HWND parent_ = nullptr;
};
#else
const char* const kApi = clap::CLAP_WINDOW_API_X11;

// A top-level window of the host's on the display, the host's run loop (the plug-in's fd and
// timers) and the pointer moved by XTest.
class Harness {
public:
    Harness() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return;
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 60, 60, 420, 160, 0, 0, 0);
        XMapWindow(display_, parent_);
        XSync(display_, False);
    }
    ~Harness() {
        if (display_ == nullptr) return;
        XDestroyWindow(display_, parent_);
        XCloseDisplay(display_);
    }
    bool ready() const { return display_ != nullptr; }
    clap::clap_window window() const {
        clap::clap_window w{};
        w.api = kApi;
        w.x11 = parent_;
        return w;
    }
    bool editorShown() const {
        Window child = editor();
        if (child == 0) return false;
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, child, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    void pump(fennomar::host::ClapPlugin& plugin) {
        for (int round = 0; round < 20; ++round) {
            XSync(display_, False);
            plugin.runLoopOnce();
            usleep(3000);
        }
    }
    void press(int x, int y) { pointer(x, y, 1); }
    void move(int x, int y) { pointer(x, y, 0); }
    void release(int x, int y) { pointer(x, y, -1); }
    Capture capture(fennomar::host::ClapPlugin& plugin) {
        pump(plugin);
        Capture c;
        XImage* image = XGetImage(display_, editor(), 0, 0, kEditorWidth, kEditorHeight, AllPlanes, ZPixmap);
        if (image == nullptr) return c;
        c.width = kEditorWidth;
        c.height = kEditorHeight;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                c.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return c;
    }

private:
    Window editor() const {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, parent_, &root, &up, &children, &count) == 0) return 0;
        const Window child = count > 0 ? children[count - 1] : 0;
        if (children != nullptr) XFree(children);
        return child;
    }
    // Moves the pointer to (x, y) of the editor, then presses (1), releases (-1) or not (0).
    void pointer(int x, int y, int button) {
        int rootX = 0, rootY = 0;
        Window unused;
        XTranslateCoordinates(display_, editor(), DefaultRootWindow(display_), x, y, &rootX, &rootY, &unused);
        XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
        if (button != 0) XTestFakeButtonEvent(display_, 1, button > 0 ? True : False, CurrentTime);
        XSync(display_, False);
    }
    Display* display_ = nullptr;
    Window parent_ = 0;
};
#endif

// The knob values that the recipe pixels show: 0, 0.5 and 1 for the first three.
const std::vector<ClapEvent> kRecipeValues = {clapParam(0, 0, 0.0), clapParam(0, 1, 0.5), clapParam(0, 2, 1.0)};

// What the window shows once it shows the recipe, or after a few seconds of the host's loop at
// most: on a loaded machine a paint may reach the screen only some rounds later.
template <class Harness>
Capture recipeCapture(Harness& harness, fennomar::host::ClapPlugin& plugin) {
    Capture c = harness.capture(plugin);
    for (int round = 0; round < 100 && !showsRecipe(c); ++round) c = harness.capture(plugin);
    return c;
}

// The gesture and values of "Window" in the plug-in's output events.
struct Gesture {
    int begins = 0, ends = 0;
    std::vector<double> values;
};
Gesture gestureOf(const std::vector<ClapEvent>& events) {
    Gesture g;
    for (const ClapEvent& e : events) {
        if (e.header.type == clap::CLAP_EVENT_PARAM_GESTURE_BEGIN && e.gesture.param_id == 0) ++g.begins;
        if (e.header.type == clap::CLAP_EVENT_PARAM_GESTURE_END && e.gesture.param_id == 0) ++g.ends;
        if (e.header.type == clap::CLAP_EVENT_PARAM_VALUE && e.param.param_id == 0) g.values.push_back(e.param.value);
    }
    return g;
}

// offerRunLoop: the host offers timer-support and posix-fd-support (else, on Linux, the
// view's own thread serves the window).
void embedAndDrag(bool offerRunLoop) {
    Harness harness;
    ASSERT_TRUE(harness.ready());
    auto plugin = loadClap(offerRunLoop);
    ASSERT_NE(plugin, nullptr);
    const clap::clap_plugin_gui* gui = plugin->gui();
    if (gui == nullptr) GTEST_SKIP() << "this build has no editor view";
    const clap::clap_plugin* p = plugin->plugin();
    EXPECT_TRUE(gui->is_api_supported(p, kApi, false));
    EXPECT_FALSE(gui->is_api_supported(p, kApi, true));
    EXPECT_FALSE(gui->is_api_supported(p, clap::CLAP_WINDOW_API_COCOA, false));
    const char* preferred = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &preferred, &floating));
    EXPECT_STREQ(preferred, kApi);
    EXPECT_FALSE(floating);

    ASSERT_TRUE(gui->create(p, kApi, false));
    gui->set_scale(p, 1.0);
    EXPECT_FALSE(gui->can_resize(p));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 364u);
    EXPECT_EQ(height, 104u);
    EXPECT_TRUE(gui->set_size(p, 364, 104));
    EXPECT_FALSE(gui->set_size(p, 400, 120));
    plugin->flush(kRecipeValues);

    const clap::clap_window parent = harness.window();
    ASSERT_TRUE(gui->set_parent(p, &parent));
    ASSERT_TRUE(gui->show(p));
    harness.pump(*plugin);
    ASSERT_TRUE(harness.editorShown());
    expectRecipePixels(recipeCapture(harness, *plugin));
    EXPECT_EQ(plugin->record().timers.size(), offerRunLoop ? 1u : 0u);
#if !defined(_WIN32)
    EXPECT_EQ(plugin->record().fds.size(), offerRunLoop ? 1u : 0u) << "the view's connection in the host's loop";
#endif

    // A drag while the plug-in is not processing: the host is asked for a flush, which brings
    // the gesture and its values.
    const int requests = plugin->record().flushRequests;
    harness.press(kKnobX, kKnobY);
    harness.pump(*plugin);
    harness.move(kKnobX + 100, kKnobY);
    harness.pump(*plugin);
    harness.release(kKnobX + 100, kKnobY);
    harness.pump(*plugin);
    EXPECT_GT(plugin->record().flushRequests, requests);
    plugin->flush({});
    Gesture g = gestureOf(plugin->outEvents());
    EXPECT_EQ(g.begins, 1);
    EXPECT_EQ(g.ends, 1);
    ASSERT_FALSE(g.values.empty());
    EXPECT_FLOAT_EQ(static_cast<float>(g.values.back()), 0.5f);
    EXPECT_EQ(plugin->valueText(0, plugin->value(0)), "50");

    // While processing, the next block carries them.
    ASSERT_TRUE(plugin->activate(44100.0, 1, 256));
    ASSERT_TRUE(plugin->startProcessing());
    std::vector<float> left(256), right(256);
    const int requestsBefore = plugin->record().flushRequests;
    // Past the double-click time: a second press soon after the first would be its double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    harness.press(kKnobX, kKnobY);
    harness.pump(*plugin);
    harness.move(kKnobX + 20, kKnobY);
    harness.pump(*plugin);
    harness.release(kKnobX + 20, kKnobY);
    harness.pump(*plugin);
    plugin->process(256, {}, left.data(), right.data());
    g = gestureOf(plugin->outEvents());
    // (The press may first re-apply the focused knob's value as an edit of its own.)
    EXPECT_GE(g.begins, 1);
    EXPECT_EQ(g.ends, g.begins);
    EXPECT_EQ(plugin->record().flushRequests, requestsBefore) << "no flush asked for while processing";
    ASSERT_FALSE(g.values.empty());
    EXPECT_FLOAT_EQ(static_cast<float>(g.values.back()), 0.6f);

    // The host moves the knob back: the editor shows it by the next timer.
    if (offerRunLoop) {
        plugin->process(256, {clapParam(7, 0, 0.0)}, left.data(), right.data());
        harness.pump(*plugin);
        expectRecipePixels(recipeCapture(harness, *plugin));
    }

    ASSERT_TRUE(gui->hide(p));
    harness.pump(*plugin);
    EXPECT_FALSE(harness.editorShown());
    ASSERT_TRUE(gui->show(p));
    harness.pump(*plugin);
    EXPECT_TRUE(harness.editorShown());
    gui->destroy(p);
    harness.pump(*plugin);
    EXPECT_FALSE(harness.editorShown());
    EXPECT_TRUE(plugin->record().timers.empty());
    EXPECT_TRUE(plugin->record().fds.empty());
    EXPECT_TRUE(plugin->record().logs.empty());
}

TEST(ClapGui, EmbeddedInAHostWithARunLoop) { embedAndDrag(true); }

TEST(ClapGui, EmbeddedInAHostWithoutARunLoop) { embedAndDrag(false); }

}  // namespace
