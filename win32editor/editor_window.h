// The editor's window on Windows, for every plug-in format: a child of the host's window that
// draws the core's controls with GDI into a back buffer and handles the mouse itself. It knows
// no format: the VST 2.4 editor object wraps it, and the other formats reach it through
// plugin/editor_view.h. All of it runs on the host's user-interface thread, which owns the
// window; the host's message loop delivers the window's messages.
#pragma once

#include <windows.h>

#include <cstdint>

#include "layout/pointer.h"
#include "plugin/plugin_core.h"

namespace fennomar {

// How the window class is named; the module handle is part of the name, so that two of our
// libraries loaded in one process (one per format) register classes of their own.
enum class WindowClassNaming : uint8_t {
    effect,  // "VST_<name>_<low 32 bits of the module handle>", the VST 2.4 editor's class
    view,    // "View_<name>_<the whole module handle>", the view of the other formats
};

struct EditorView {
    PluginCore* core = nullptr;
    Instrument* instrument = nullptr;  // &core->instrument
    WindowClassNaming naming = WindowClassNaming::effect;
    char className[100] = {};       // the registered class; empty until the first open
    OSVERSIONINFOEXA osVersion{};   // filled at every open
    PointerState pointer;           // last press or drag step, drag and focus controls
    int32_t gesture = -1;           // parameter of the knob edit the host was told of; -1: none
    HBITMAP backBitmap = nullptr;   // the back buffer
    HDC backDC = nullptr;           // memory device context holding backBitmap
    HWND window = nullptr;          // the window while it is open
    int32_t width = 0, height = 0;  // pixels
    uint32_t seenChanges = 0;       // the instrument's editorChanges at the last idle call
};

// Ties view to core (which outlives the view's window) without opening anything.
void initEditorWindow(EditorView& view, PluginCore& core, WindowClassNaming naming);

// Opens the window as a child of parent, replacing an open one; the first open refreshes the
// controls and registers the window class. False when the window could not be made.
bool openEditorWindow(EditorView& view, HWND parent);
// Ends a knob edit in progress, destroys the window and the back buffer. A repeated close
// changes nothing.
void closeEditorWindow(EditorView& view);
// What the view holds of its own, without touching the core (the VST 2.4 effect has released
// it when its editor object goes): the window if still open, the back buffer, its use of the
// window class, which is unregistered with the module's last view.
void releaseEditorWindow(EditorView& view);

// The class's window procedure.
LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_PAINT: full or partial repaint into the back buffer, then one BitBlt to the window.
void paintEditor(EditorView& view, HWND window);

// Presses, drags, releases and file drops; true when the message counts as handled. A press on
// a knob begins an edit of its parameter for the host, the next release (or press) ends it.
bool handleMouse(EditorView& view, UINT message, WPARAM wParam, LPARAM lParam);

// Stores x (when within [0, 1]) as the value of control's parameter and applies it under the
// engine exclusion, tells the host inside an edit, then asks for a repaint. A value outside
// [0, 1] re-applies the parameter.
void setControlValue(EditorView& view, ControlNode* control, float x);

// Tells the host that the knob edit in progress, if any, is over.
void endKnobEdit(EditorView& view);

}  // namespace fennomar
