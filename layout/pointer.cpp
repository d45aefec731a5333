/*
 * Turns presses, drag steps, releases and drops, already decoded to pixels, into parameter changes
 * and callback reports. A press finds the control and keeps it in PointerState; drag steps move
 * that control's value from the last position, and a release lets it go. Changes go out through
 * the editor's setControlValue, whose engine side is applyControlValue. A report calls the
 * control-event callback first and re-applies the parameter after it.
 */
#include "layout/pointer.h"

#include <cstdlib>
#include <cstring>

#include "layout/geometry.h"

namespace fennomar {

namespace {

bool reportsEvents(const Instrument& instrument, const ControlNode& control) {
    return instrument.onControlEvent != nullptr && (control.flags & kReportsEvents) != 0;
}

void report(PointerTarget& target, ControlNode* control, ControlEvent event) {
    target.instrument->onControlEvent(target.instrument, control->id, event);
    target.setControlValue(target.editor, control, kReapplyValue);
}

bool under(const PixelRect& r, int32_t x, int32_t y) {
    return r.left <= x && x <= r.right() && r.top <= y && y <= r.bottom();
}

}  // namespace

// With v 0.5, dx 10, dy -30, span 200 and fine 1, dy wins and the result is 0.5 - 30 / 200 = 0.35;
// with fine 0.2 it is 0.47.
float knobDragValue(float v, int32_t dx, int32_t dy, float fine, int32_t span, int32_t widthPixels) {
    const int32_t d = std::abs(dx) < std::abs(dy) ? dy : dx;
    const int32_t range = span != 0 ? span : 3 * widthPixels;
    float n = v + static_cast<float>(d) * fine / static_cast<float>(range);
    if (!(n >= 0.0f)) n = 0.0f;  // below 0 or not a number
    if (n > 1.0f) n = 1.0f;
    return n;
}

bool pointerPress(PointerTarget& target, ControlEvent event, int32_t x, int32_t y) {
    Instrument& instrument = *target.instrument;
    PointerState& state = *target.state;
    ControlNode* hit = controlAt(instrument, x, y);
    if (hit != nullptr) {
        state.lastX = x;
        state.lastY = y;
    }
    // This needs the old focusControl, so it comes before the next line replaces it.
    if (state.focusControl != nullptr) target.setControlValue(target.editor, state.focusControl, kReapplyValue);
    state.focusControl = hit;
    state.dragControl = hit;
    if (hit == nullptr) return true;
    if (reportsEvents(instrument, *hit)) report(target, hit, event);
    return false;
}

bool pointerDrag(PointerTarget& target, int32_t x, int32_t y, bool fine) {
    PointerState& state = *target.state;
    ControlNode* control = state.dragControl;
    if (control == nullptr) return true;
    const Instrument& instrument = *target.instrument;
    const float v = controlValue(instrument, *control);
    if (control->kind != Knob) return false;
    // Screen y grows downward, so lastY - y makes an upward drag raise the value.
    const float n = knobDragValue(v, x - state.lastX, state.lastY - y, fine ? kFineFactor : 1.0f, control->span,
                                  pixelRect(*control, instrument.editorScale).width);
    control->value = n;
    target.setControlValue(target.editor, control, n);
    state.lastX = x;
    state.lastY = y;
    return true;
}

bool pointerRelease(PointerTarget& target, ControlEvent event) {
    PointerState& state = *target.state;
    ControlNode* control = state.dragControl;
    if (control == nullptr) return true;
    // Cleared before the report, so a drag step arriving during the callback finds nothing to
    // move.
    state.dragControl = nullptr;
    if (reportsEvents(*target.instrument, *control)) report(target, control, event);
    return false;
}

ControlNode* dropTargetAt(const Instrument& instrument, int32_t x, int32_t y) {
    // Unlike controlAt, a control that reports no events is passed over, and one listed later at
    // the same point can still match.
    for (ControlNode* control = instrument.controls; control != nullptr; control = control->next)
        if (under(pixelRect(*control, instrument.editorScale), x, y) && reportsEvents(instrument, *control))
            return control;
    return nullptr;
}

void storeDropPath(Instrument& instrument, const char* path) {
    std::strncpy(instrument.dropPath, path != nullptr ? path : "", kPathLength - 1);
    instrument.dropPath[kPathLength - 1] = 0;
}

void reportDrop(PointerTarget& target, ControlNode* control) { report(target, control, kFileDrop); }

void applyControlValue(Instrument& instrument, ControlNode* control, float x) {
    if (!isParamControl(instrument, *control)) return;
    const int32_t id = control->id;
    // NaN fails both comparisons, so like kReapplyValue it leaves the stored value and only
    // re-applies it.
    if (x >= 0.0f && x <= 1.0f) instrument.paramValues[id] = x;
    applyParameter(instrument, static_cast<uint32_t>(id), instrument.paramValues[id].load());
    for (ControlNode* other = instrument.controls; other != nullptr; other = other->next)
        if (other->id == id) other->dirty = 1;
}

bool isDoubleClick(ClickHistory& history, uint32_t button, uint32_t time, int32_t x, int32_t y) {
    const int32_t reach = kDoubleClickSize / 2;
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const bool second = history.pending && history.button == button && time - history.time <= kDoubleClickTime &&
                        std::abs(x - history.x) <= reach && std::abs(y - history.y) <= reach;
    history = second ? ClickHistory{} : ClickHistory{true, button, time, x, y};
    return second;
}

}  // namespace fennomar
