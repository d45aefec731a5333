// A host with an X11 window and the plug-in's editor open in it, for tests on a private Xvfb
// display. The plug-in is loaded through its entry point and opened with effEditOpen, as a
// Linux host does; what it paints is counted through the DAMAGE extension and read back with
// XGetImage, and its resources on the server through the X-Resource extension.
#pragma once

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, Status) must come after GoogleTest's headers.
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/vst_host.h"
#include "shell/qel_vst.h"
#include "tests/editor_cases.h"

namespace x11test {

using namespace editortest;

bool savePpm(const Capture& capture, const std::string& path);

// What the process holds: threads, open files, and clients on the X server.
struct Holdings {
    int threads = 0, files = 0, clients = 0;
    bool operator==(const Holdings& o) const {
        return threads == o.threads && files == o.files && clients == o.clients;
    }
};
std::ostream& operator<<(std::ostream& out, const Holdings& h);

// One host window with (at most) one editor in it.
class HostWindow {
public:
    HostWindow(Display* display, int x, int y);
    ~HostWindow();
    Window window() const { return window_; }
    int x() const { return x_; }
    int y() const { return y_; }

private:
    Display* display_;
    Window window_;
    int x_, y_;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void load(const std::string& path);
    // effEditOpen into the host window; finds the editor's window among the host window's
    // children and starts counting its paints.
    void openEditor();
    void closeEditor();
    // Takes the host window's one child as the editor's window; fails unless there is exactly one.
    void findEditor();
    // Paints of the editor counted so far (copies of the off-screen surface to the window).
    int paints();
    // Waits, with a time limit, until `paints` paints have been counted; a host that calls
    // effEditIdle (idleCalls) calls it meanwhile.
    bool waitForPaints(int count);
    // Waits for the first paint after an open; paints() counts 1 from then on.
    bool waitForFirstPaint();
    // Exposes the editor's window and waits for the paint that follows.
    bool repaint();
    // Waits until done() holds, calling effEditIdle meanwhile when idleCalls is set.
    bool waitUntil(const std::function<bool()>& done, int limitMs = 5000);
    // Returns once the editor has handled every event sent to it before: an XDND position
    // asks for a status, which the editor sends only after the events before it.
    void barrier();

    // Pointer events sent to the editor's window at window coordinates, with the given key
    // and button state; each press is 1 s after the previous one unless told otherwise, so
    // that none counts as the second press of a double click.
    void press(int x, int y, unsigned button = 1, unsigned state = 0, int afterMs = 1000);
    void move(int x, int y, unsigned state = Button1Mask);
    void release(int x, int y, unsigned button = 1);
    // The same for the shared scenarios: the left button, with no key held.
    Pointer pointer() {
        return {[this](int x, int y) { press(x, y); }, [this](int x, int y) { move(x, y); },
                [this](int x, int y) { release(x, y); }, [this](int x, int y) { move(x, y, 0); }};
    }
    // The same through the XTEST extension: the real pointer and keyboard.
    void realPress(int x, int y);
    void realMove(int x, int y);
    void realRelease();
    void realShift(bool down);

    // A drop of one file at window coordinates (x, y) from a source of our own, through XDND;
    // answers whether the editor took it.
    bool dropAt(int x, int y, const std::string& uriList);

    Capture capture();
    float readParameter(int32_t index) { return readFresh(*plugin, index); }
    Holdings holdings();

    fennomar::qelVst& object() { return effectObject(plugin->effect()); }
    fennomar::Instrument& instrument() { return object().core.instrument; }

    Display* display = nullptr;
    std::unique_ptr<HostWindow> hostWindow;
    std::unique_ptr<fennomar::host::Plugin> plugin;
    Window editor = 0;
    bool idleCalls = false;          // this host calls effEditIdle while it waits
    std::function<void()> idleHook;  // another format's idle call, made while it waits

private:
    void sendPointer(int type, int x, int y, unsigned button, unsigned state);
    void sendDnd(Window source, const char* type, long l1, long l2, long l3, long l4);
    void pumpIdle();
    int damageEvent = 0;
    unsigned long damage = 0;
    int paintCount = 0;
    unsigned long time = 1000;  // ms, of the synthetic events
};

}  // namespace x11test
