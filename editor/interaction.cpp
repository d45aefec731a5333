// Mouse and file-drop handling of the editor window, and the one place where the editor
// changes the engine. User-interface thread.
#include <cmath>
#include <cstdlib>

#include "controls/control_event.h"
#include "editor/qel_gui.h"
#include "layout/geometry.h"
#include "shell/editor_factory.h"
#include "shell/qel_vst.h"

namespace fennomar {

namespace {

constexpr float kReapply = 2.0f;  // a value outside [0, 1]: re-apply, store nothing
constexpr float kFineFactor = 0.2f;

bool reportsEvents(const Instrument& instrument, const ControlNode& control) {
    return instrument.onControlEvent != nullptr && (control.flags & kReportsEvents) != 0;
}

// The instrument's name for a window message that reports to a control.
ControlEvent controlEvent(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN: return kLeftPress;
    case WM_RBUTTONDOWN: return kRightPress;
    case WM_LBUTTONUP: return kLeftRelease;
    case WM_RBUTTONUP: return kRightRelease;
    default: return kFileDrop;
    }
}

void report(qelGui& editor, ControlNode* control, UINT message) {
    editor.instrument->onControlEvent(editor.instrument, control->id, controlEvent(message));
    setControlValue(editor, control, kReapply);
}

bool press(qelGui& editor, UINT message, int32_t x, int32_t y) {
    Instrument& instrument = *editor.instrument;
    ControlNode* hit = controlAt(instrument, x, y);
    if (hit != nullptr) {
        editor.lastX = x;
        editor.lastY = y;
    }
    if (editor.focusControl != nullptr) setControlValue(editor, editor.focusControl, kReapply);
    editor.focusControl = hit;
    editor.dragControl = hit;
    if (hit == nullptr) return true;
    if (reportsEvents(instrument, *hit)) report(editor, hit, message);
    return false;
}

bool drag(qelGui& editor, int32_t x, int32_t y) {
    ControlNode* control = editor.dragControl;
    if (control == nullptr) return true;
    const Instrument& instrument = *editor.instrument;
    const float v = controlValue(instrument, *control);
    const float fine = GetKeyState(VK_SHIFT) < 0 ? kFineFactor : 1.0f;
    if (control->kind != Knob) return false;
    const int32_t dx = x - editor.lastX;
    const int32_t dy = editor.lastY - y;  // up is positive
    const int32_t d = std::abs(dx) < std::abs(dy) ? dy : dx;
    const int32_t span = control->span != 0 ? control->span : 3 * pixelRect(*control, instrument.editorScale).width;
    float n = v + static_cast<float>(d) * fine / static_cast<float>(span);
    if (!(n >= 0.0f)) n = 0.0f;  // below 0 or not a number
    if (n > 1.0f) n = 1.0f;
    control->value = n;
    setControlValue(editor, control, n);
    editor.lastX = x;
    editor.lastY = y;
    return true;
}

bool release(qelGui& editor, UINT message) {
    ControlNode* control = editor.dragControl;
    if (control == nullptr) return true;
    editor.dragControl = nullptr;
    if (reportsEvents(*editor.instrument, *control)) report(editor, control, message);
    return false;
}

bool dropFiles(qelGui& editor, HDROP drop) {
    Instrument& instrument = *editor.instrument;
    POINT cursor{0, 0};
    RECT frame{0, 0, 0, 0};
    GetCursorPos(&cursor);
    GetWindowRect(static_cast<HWND>(instrument.editorWindow), &frame);
    const int32_t x = cursor.x - frame.left;
    const int32_t y = cursor.y - frame.top;
    ControlNode* target = nullptr;
    for (ControlNode* control = instrument.controls; control != nullptr; control = control->next) {
        const PixelRect r = pixelRect(*control, instrument.editorScale);
        if (r.left <= x && x <= r.right() && r.top <= y && y <= r.bottom() && reportsEvents(instrument, *control)) {
            target = control;
            break;
        }
    }
    if (target != nullptr) {
        DragQueryFileA(drop, 0, instrument.dropPath, kPathLength);
        instrument.onControlEvent(&instrument, target->id, kFileDrop);
        setControlValue(editor, target, kReapply);
    }
    // The receiver owns the drop handle: it is released whether or not a control took it.
    DragFinish(drop);
    return true;
}

}  // namespace

void setControlValue(qelGui& editor, ControlNode* control, float x) {
    if (editor.owner->engineReady.load() == 0) return;
    Instrument& instrument = *editor.instrument;
    if (isParamControl(instrument, *control)) {
        const int32_t id = control->id;
        if (x >= 0.0f && x <= 1.0f) instrument.paramValues[id] = x;
        {
            EngineChange change(editor.owner->busy);
            applyParameter(instrument, static_cast<uint32_t>(id), instrument.paramValues[id].load());
        }
        for (ControlNode* other = instrument.controls; other != nullptr; other = other->next)
            if (other->id == id) other->dirty = 1;
    }
    invalidateEditor(instrument);
}

bool handleMouse(qelGui& editor, UINT message, WPARAM wParam, LPARAM lParam) {
    const int32_t x = static_cast<int16_t>(LOWORD(lParam));
    const int32_t y = static_cast<int16_t>(HIWORD(lParam));
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: return press(editor, message, x, y);
    case WM_MOUSEMOVE: return drag(editor, x, y);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: return release(editor, message);
    case WM_DROPFILES: return dropFiles(editor, reinterpret_cast<HDROP>(wParam));
    default: return false;
    }
}

}  // namespace fennomar
