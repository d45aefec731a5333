// The host side of the editor view tests on each platform: a parent window, the editor's
// child window in it, its pixels, pointer events sent to it and the host's event handling.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <pluginterfaces/gui/iplugview.h>

#include "host/vst3_host_objects.h"
#include "tests/editor_cases.h"

namespace vst3viewtest {

using editortest::Capture;

class HostWindow {
public:
    virtual ~HostWindow() = default;
    // The parent as attached() takes it, and the platform type to name.
    virtual void* parent() = 0;
    virtual Steinberg::FIDString platformType() = 0;
    // The editor's window inside the parent (0 while there is none).
    virtual uintptr_t child() = 0;
    virtual bool childExists(uintptr_t window) = 0;
    virtual void childSize(uintptr_t window, int& width, int& height) = 0;
    // Handles the host's pending events (the run loop's handlers and timers on Linux, the
    // message loop on Windows) until done() or the limit; answers done().
    virtual bool pumpUntil(const std::function<bool()>& done, int limitMs = 5000) = 0;
    virtual Capture capture(uintptr_t window) = 0;
    // A left-button drag in the window from (x, y) by dx, in window coordinates.
    virtual void drag(uintptr_t window, int x, int y, int dx) = 0;

    fennomar::host::vst3::PlugFrame frame;
};

// The platform's host window; null (with the reason in why) when none can be made.
std::unique_ptr<HostWindow> makeHostWindow(std::string& why);

}  // namespace vst3viewtest
