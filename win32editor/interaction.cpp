// Mouse and file-drop handling of the editor window: Win32 messages decoded into the shared
// pointer steps, the host's edit brackets around knob edits, and the one place where the
// editor changes the engine. User-interface thread.
#include "controls/control_event.h"
#include "win32editor/editor_window.h"
#include "layout/geometry.h"
#include "layout/pointer.h"

namespace fennomar {

namespace {

bool isKnobOfParam(const EditorView& view, const ControlNode* control) {
    return control != nullptr && control->kind == Knob && isParamControl(*view.instrument, *control);
}

void beginKnobEdit(EditorView& view, int32_t index) {
    endKnobEdit(view);
    beginControlEdit(*view.core, index);
    view.gesture = index;
}

void setValueOf(void* view, ControlNode* control, float x) {
    setControlValue(*static_cast<EditorView*>(view), control, x);
}

PointerTarget pointerTarget(EditorView& view) { return {view.instrument, &view.pointer, &view, setValueOf}; }

// A press ends the edit of the last press (whose release may not have come) and, once the
// pointer step has re-applied the control that loses the focus, begins one on the knob it hits.
bool press(EditorView& view, ControlEvent event, int32_t x, int32_t y) {
    endKnobEdit(view);
    PointerTarget target = pointerTarget(view);
    const bool handled = pointerPress(target, event, x, y);
    ControlNode* hit = view.pointer.dragControl;
    if (isKnobOfParam(view, hit)) beginKnobEdit(view, hit->id);
    return handled;
}

bool release(EditorView& view, ControlEvent event) {
    PointerTarget target = pointerTarget(view);
    const bool handled = pointerRelease(target, event);
    endKnobEdit(view);
    return handled;
}

bool dropFiles(EditorView& view, HDROP drop) {
    Instrument& instrument = *view.instrument;
    POINT cursor{0, 0};
    RECT frame{0, 0, 0, 0};
    GetCursorPos(&cursor);
    GetWindowRect(view.window, &frame);
    ControlNode* control = dropTargetAt(instrument, cursor.x - frame.left, cursor.y - frame.top);
    if (control != nullptr) {
        DragQueryFileA(drop, 0, instrument.dropPath, kPathLength);
        PointerTarget target = pointerTarget(view);
        reportDrop(target, control);
    }
    // The receiver owns the drop handle: it is released whether or not a control took it.
    DragFinish(drop);
    return true;
}

}  // namespace

void endKnobEdit(EditorView& view) {
    if (view.gesture < 0) return;
    const int32_t index = view.gesture;
    view.gesture = -1;
    endControlEdit(*view.core, index);
}

void setControlValue(EditorView& view, ControlNode* control, float x) {
    // Every value the host is told of lies inside an edit of its parameter: a re-apply of
    // another control (the focus lost at a press) is an edit of its own, and a drag step outside
    // an edit (a drag that outlived a close of the window) begins one.
    if (control != nullptr && control->id != view.gesture && isParamControl(*view.instrument, *control)) {
        if (!(x >= 0.0f && x <= 1.0f)) {
            beginControlEdit(*view.core, control->id);
            editControl(*view.core, control, x);
            endControlEdit(*view.core, control->id);
            return;
        }
        beginKnobEdit(view, control->id);
    }
    editControl(*view.core, control, x);
}

bool handleMouse(EditorView& view, UINT message, WPARAM wParam, LPARAM lParam) {
    const int32_t x = static_cast<int16_t>(LOWORD(lParam));
    const int32_t y = static_cast<int16_t>(HIWORD(lParam));
    switch (message) {
    case WM_LBUTTONDOWN: return press(view, kLeftPress, x, y);
    case WM_RBUTTONDOWN: return press(view, kRightPress, x, y);
    case WM_MOUSEMOVE: {
        PointerTarget target = pointerTarget(view);
        return pointerDrag(target, x, y, GetKeyState(VK_SHIFT) < 0);
    }
    case WM_LBUTTONUP: return release(view, kLeftRelease);
    case WM_RBUTTONUP: return release(view, kRightRelease);
    case WM_DROPFILES: return dropFiles(view, reinterpret_cast<HDROP>(wParam));
    default: return false;
    }
}

}  // namespace fennomar
