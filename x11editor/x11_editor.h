// The plug-in's editor on Linux: a child window of the host's X11 window, drawn with cairo
// into an off-screen surface that each paint copies to the window, with its own connection
// to the X server. Its X events are handled either by a thread of its own or by the host's
// effEditIdle calls, never by both at once: while the host keeps calling effEditIdle the
// thread leaves the events to it, and takes them over when the calls stop.
#pragma once

#include <cstdint>
#include <mutex>

#include "layout/pointer.h"
#include "instrument/instrument.h"
#include "vst/audio_effect.h"

namespace fennomar {

class qelVst;
struct X11Window;

class X11Editor : public vst::AEffEditor {
public:
    X11Editor(qelVst* effect, Instrument* instrument);
    ~X11Editor() override;

    // Host's user-interface thread. parent: the host's X11 window id.
    bool open(void* parent) override;
    void close() override;
    // Any host thread but the audio thread.
    void idle() override;

    char className[100];  // WM_CLASS of the window; empty until the first open
    PointerState pointer;
    ClickHistory clicks;
    Instrument* instrument;       // not owned
    qelVst* owner;                // the effect: readiness and exclusion flags
    X11Window* window = nullptr;  // between open and close
    std::mutex windowLock;        // held by open, close and idle: window stays while idle uses it
};

// Stores x (when within [0, 1]) as the value of control's parameter and applies it under the
// engine exclusion; then asks for a repaint. Editor event thread.
void setControlValue(X11Editor& editor, ControlNode* control, float x);

}  // namespace fennomar
