// The editor's mouse and drop arithmetic, shared by every window system: which control a
// press, drag, release or drop reaches, the value that a drag step gives, and what is
// reported to the control-event callback. Each window-system editor decodes its own events
// into these calls and supplies the one operation that changes the engine
// (setControlValue). Runs on the thread that handles the editor's window events.
#pragma once

#include <cstdint>

#include "controls/control_event.h"
#include "instrument/instrument.h"

namespace fennomar {

// Control events as the control-event callback receives them: the Win32 message numbers.
constexpr uint32_t kLeftPressEvent = 0x0201;     // WM_LBUTTONDOWN
constexpr uint32_t kLeftReleaseEvent = 0x0202;   // WM_LBUTTONUP
constexpr uint32_t kRightPressEvent = 0x0204;    // WM_RBUTTONDOWN
constexpr uint32_t kRightReleaseEvent = 0x0205;  // WM_RBUTTONUP
constexpr uint32_t kDropEvent = 0x0233;          // WM_DROPFILES

// A value outside [0, 1]: setControlValue stores nothing and re-applies the parameter.
constexpr float kReapplyValue = 2.0f;
// Drag steps count this much while Shift is held.
constexpr float kFineFactor = 0.2f;

// Pointer fields of an editor: position of the last press or drag step (pixels), the
// control being dragged and the control pressed last.
struct PointerState {
    int32_t lastX = 0, lastY = 0;
    ControlNode* dragControl = nullptr;
    ControlNode* focusControl = nullptr;
};

// What the pointer steps act on: the Instrument, the editor's pointer fields and its
// setControlValue (which checks readiness, applies and asks for a repaint).
struct PointerTarget {
    Instrument* instrument;
    PointerState* state;
    void* editor;
    void (*setControlValue)(void* editor, ControlNode* control, float x);
};

// A knob's value after a drag step of dx pixels to the right and dy pixels up from value v:
// the larger of the two movements counts (a tie takes dx), span pixels cover the range
// (0: three times widthPixels), scaled by fine; clamped to [0, 1], NaN gives 0.
float knobDragValue(float v, int32_t dx, int32_t dy, float fine, int32_t span, int32_t widthPixels);

// The steps of a press (kLeftPress or kRightPress), a drag step with the pointer at (x, y),
// and a release (kLeftRelease or kRightRelease). Each answers whether the event counts as
// handled.
bool pointerPress(PointerTarget& target, ControlEvent event, int32_t x, int32_t y);
bool pointerDrag(PointerTarget& target, int32_t x, int32_t y, bool fine);
bool pointerRelease(PointerTarget& target, ControlEvent event);

// The first control in list order under (x, y) that reports events; null when none (or when
// the Instrument has no control-event callback).
ControlNode* dropTargetAt(const Instrument& instrument, int32_t x, int32_t y);
// The path of a dropped file into dropPath, cut to kPathLength - 1 characters.
void storeDropPath(Instrument& instrument, const char* path);
// Reports a drop on target (from dropTargetAt) and re-applies it.
void reportDrop(PointerTarget& target, ControlNode* control);

// The engine side of setControlValue: stores x (when within [0, 1]) as the value of the
// control's parameter, applies it as a parameter change (applyParameter: built outside the
// exclusion, never waiting for another writer) and marks every control of that parameter
// dirty. A control bound to no parameter is left alone.
void applyControlValue(Instrument& instrument, ControlNode* control, float x);

// Tells a second press of the same button close to the first in time and place (a double
// click, which the editor does not handle) from an ordinary press, as Windows does by
// default: within 500 ms and within a 4 x 4 pixel square centred on the first press. The
// press after a double click starts afresh. Times in milliseconds, wrapping at 32 bits.
struct ClickHistory {
    bool pending = false;  // the last press may be the first of a double click
    uint32_t button = 0;
    uint32_t time = 0;
    int32_t x = 0, y = 0;
};
constexpr uint32_t kDoubleClickTime = 500;  // ms
constexpr int32_t kDoubleClickSize = 4;     // pixels
bool isDoubleClick(ClickHistory& history, uint32_t button, uint32_t time, int32_t x, int32_t y);

}  // namespace fennomar
