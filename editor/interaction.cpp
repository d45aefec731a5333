// Mouse and file-drop handling of the editor window: Win32 messages decoded into the shared
// pointer steps, and the one place where the editor changes the engine. User-interface thread.
#include "controls/control_event.h"
#include "editor/qel_gui.h"
#include "layout/geometry.h"
#include "layout/pointer.h"
#include "shell/editor_factory.h"
#include "shell/qel_vst.h"

namespace fennomar {

namespace {

void setValueOf(void* editor, ControlNode* control, float x) {
    setControlValue(*static_cast<qelGui*>(editor), control, x);
}

PointerTarget pointerTarget(qelGui& editor) { return {editor.instrument, &editor.pointer, &editor, setValueOf}; }

bool dropFiles(qelGui& editor, HDROP drop) {
    Instrument& instrument = *editor.instrument;
    POINT cursor{0, 0};
    RECT frame{0, 0, 0, 0};
    GetCursorPos(&cursor);
    GetWindowRect(static_cast<HWND>(instrument.editorWindow), &frame);
    ControlNode* control = dropTargetAt(instrument, cursor.x - frame.left, cursor.y - frame.top);
    if (control != nullptr) {
        DragQueryFileA(drop, 0, instrument.dropPath, kPathLength);
        PointerTarget target = pointerTarget(editor);
        reportDrop(target, control);
    }
    // The receiver owns the drop handle: it is released whether or not a control took it.
    DragFinish(drop);
    return true;
}

}  // namespace

void setControlValue(qelGui& editor, ControlNode* control, float x) { editControl(editor.owner->core, control, x); }

bool handleMouse(qelGui& editor, UINT message, WPARAM wParam, LPARAM lParam) {
    const int32_t x = static_cast<int16_t>(LOWORD(lParam));
    const int32_t y = static_cast<int16_t>(HIWORD(lParam));
    PointerTarget target = pointerTarget(editor);
    switch (message) {
    case WM_LBUTTONDOWN: return pointerPress(target, kLeftPress, x, y);
    case WM_RBUTTONDOWN: return pointerPress(target, kRightPress, x, y);
    case WM_MOUSEMOVE: return pointerDrag(target, x, y, GetKeyState(VK_SHIFT) < 0);
    case WM_LBUTTONUP: return pointerRelease(target, kLeftRelease);
    case WM_RBUTTONUP: return pointerRelease(target, kRightRelease);
    case WM_DROPFILES: return dropFiles(editor, reinterpret_cast<HDROP>(wParam));
    default: return false;
    }
}

}  // namespace fennomar
