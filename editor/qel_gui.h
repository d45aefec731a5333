// The plug-in's editor window (Windows): a child of the host's window that draws the
// Instrument's controls with GDI into a back buffer and handles the mouse itself. All of it
// runs on the host's user-interface thread, which owns the window.
#pragma once

#include <windows.h>

#include <cstdint>

#include "instrument/instrument.h"
#include "layout/pointer.h"
#include "vst/gui_editor.h"

namespace fennomar {

class qelVst;

class qelGui : public vst::AEffGUIEditor, public vst::CControlListener {
public:
    qelGui(qelVst* effect, Instrument* instrument);
    ~qelGui() override;

    bool open(void* parent) override;
    void close() override;

    char className[100];           // registered window class; empty until the first open
    OSVERSIONINFOEXA osVersion;    // filled at every open
    PointerState pointer;          // last press or drag step, drag and focus controls
    HBITMAP backBitmap = nullptr;  // the back buffer
    HDC backDC = nullptr;          // memory device context holding backBitmap
    Instrument* instrument;        // not owned
    qelVst* owner;                 // the effect: readiness and exclusion flags

private:
    void releaseWindow();
    HWND window = nullptr;  // copy of instrument->editorWindow, for the destructor
};

// The class's window procedure.
LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_PAINT: full or partial repaint into the back buffer, then one BitBlt to the window.
void paintEditor(qelGui& editor, HWND window);

// Presses, drags, releases and file drops; true when the message counts as handled.
bool handleMouse(qelGui& editor, UINT message, WPARAM wParam, LPARAM lParam);

// Stores x (when within [0, 1]) as the value of control's parameter and applies it under the
// engine exclusion; then asks for a repaint. A value outside [0, 1] re-applies the parameter.
void setControlValue(qelGui& editor, ControlNode* control, float x);

}  // namespace fennomar
