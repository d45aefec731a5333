// The Linux host window: a window of its own on the test's display, the run loop's handlers
// and timers called as a host's loop calls them, XGetImage captures and a drag of the real
// pointer through XTEST.
#ifndef _WIN32
#include "view_platform.h"
// Xlib's macros (None, Bool, Status) come after the other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>

namespace vst3viewtest {
namespace {

// Xlib's default handler ends the process on a protocol error. With this one, a request on a
// window that is already gone comes back as a zero status or a null image, which childExists() and
// capture() turn into their answers. The handler applies to the whole process, so it covers other
// connections too.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class X11HostWindow : public HostWindow {
public:
    // Takes over the connection: the destructor closes it.
    explicit X11HostWindow(Display* display) : display_(display) {
        XSetErrorHandler(ignoreErrors);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 60, 60, 420, 160, 0, 0, 0);
        XMapWindow(display_, window_);
        // The round trip makes the server create the window before parent() hands its id to code
        // that may use another connection.
        XSync(display_, False);
    }
    ~X11HostWindow() override {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    // The pointer carries the window's numeric id, not an address.
    void* parent() override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
    Steinberg::FIDString platformType() override { return Steinberg::kPlatformTypeX11EmbedWindowID; }

    uintptr_t child() override {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        uintptr_t found = 0;
        // XQueryTree lists children from the bottom of the stack up, so this is the lowest one.
        // Without a child the answer stays 0.
        if (XQueryTree(display_, window_, &root, &parent, &children, &count) != 0 && count > 0) found = children[0];
        if (children != nullptr) XFree(children);
        return found;
    }

    bool childExists(uintptr_t window) override {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, static_cast<Window>(window), &attributes) != 0;
    }

    void childSize(uintptr_t window, int& width, int& height) override {
        // Zeroed first, so a failed query reports 0 by 0.
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, static_cast<Window>(window), &attributes);
        width = attributes.width;
        height = attributes.height;
    }

    // The condition is tested before the clock, so it is tried at least once even with a limit of
    // 0. A condition that never holds makes this a plain wait, as drag() uses it.
    bool pumpUntil(const std::function<bool()>& done, int limitMs) override {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            frame.dispatch();
            XSync(display_, False);
            if (done()) return true;
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) return false;
            usleep(2000);
        }
    }

    Capture capture(uintptr_t window) override {
        Capture c;
        // Yields null when the window is gone, not viewable or smaller than the editor; the caller
        // then gets a Capture without pixels.
        XImage* image = XGetImage(display_, static_cast<Window>(window), 0, 0, editortest::kEditorWidth,
                                  editortest::kEditorHeight, AllPlanes, ZPixmap);
        if (image == nullptr) return c;
        c.width = editortest::kEditorWidth;
        c.height = editortest::kEditorHeight;
        c.pixels.resize(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        // Rows follow each other from the top, and the mask keeps the 24 colour bits so that
        // padding cannot upset a comparison.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                c.pixels[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] =
                    static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return c;
    }

    void drag(uintptr_t window, int x, int y, int dx) override {
        int rootX = 0, rootY = 0;
        Window ignored = 0;
        // XTEST moves the pointer in screen coordinates, so the window's point is translated
        // first.
        XTranslateCoordinates(display_, static_cast<Window>(window), DefaultRootWindow(display_), x, y, &rootX, &rootY,
                              &ignored);
        const int screen = DefaultScreen(display_);
        // Sends one event, then runs the loop for 30 ms so that the editor handles it before the
        // next one.
        const auto step = [&](const std::function<void()>& event) {
            event();
            XSync(display_, False);
            pumpUntil([] { return false; }, 30);
        };
        // Button events carry no position, so the pointer must be in place before the press.
        step([&] { XTestFakeMotionEvent(display_, screen, rootX, rootY, 0); });
        step([&] { XTestFakeButtonEvent(display_, 1, True, 0); });
        // With dx = 100 the moves land at +50 and +100.
        step([&] { XTestFakeMotionEvent(display_, screen, rootX + dx / 2, rootY, 0); });
        step([&] { XTestFakeMotionEvent(display_, screen, rootX + dx, rootY, 0); });
        step([&] { XTestFakeButtonEvent(display_, 1, False, 0); });
        // The pointer leaves the window again.
        step([&] { XTestFakeMotionEvent(display_, screen, 1000, 740, 0); });
    }

private:
    Display* display_;
    Window window_ = 0;
};

}  // namespace

std::unique_ptr<HostWindow> makeHostWindow(std::string& why) {
    // Null selects the display named by the DISPLAY variable.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        why = "no X display";
        return nullptr;
    }
    return std::make_unique<X11HostWindow>(display);
}

}  // namespace vst3viewtest
#endif
