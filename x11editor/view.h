// The editor view on Linux (plugin/editor_view.h): a child window of the host's X11 window
// that shows and edits a PluginCore, drawn with cairo into an off-screen surface that each
// paint copies to the window, with its own connection to the X server. Its X events are
// handled either by a thread of its own or by the host's idle calls, never by both at once:
// while the host keeps calling idleEditorView the thread leaves the events to it, and takes
// them over when the calls stop. Needs no format adapter: every format's editor links it.
#pragma once

#include <cstdint>
#include <mutex>

#include "layout/pointer.h"
#include "plugin/editor_view.h"

namespace fennomar {

struct X11Window;

struct EditorView {
    PluginCore* core = nullptr;  // not owned
    char className[100] = {};    // WM_CLASS of the window; empty until the first open
    int32_t width = 0, height = 0;
    PointerState pointer;
    ClickHistory clicks;
    int32_t gesture = -1;         // the parameter whose knob the held press edits; -1: none
    X11Window* window = nullptr;  // between open and close
    std::mutex windowLock;        // held by open, close and idle: window stays while idle uses it
};

// Stores x (when within [0, 1]) as the value of control's parameter and applies it (the
// core's editControl, which tells the host and asks for a repaint). Every value the host is
// told of lies inside an edit of its parameter: a re-apply of another control (the focus lost
// at a press) is an edit of its own, a drag step outside one (a drag that outlived a close)
// begins one. Event thread.
void setControlValue(EditorView& view, ControlNode* control, float x);

// The host's edit of a knob: begun at the press on it, ended at the release, at the next press
// (whose release may not have come) or at a close with the press held, so that a host records
// a drag as one edit. Event thread.
void beginGesture(EditorView& view, int32_t index);
void endGesture(EditorView& view);

}  // namespace fennomar
