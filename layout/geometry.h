// Pixel geometry and values of the editor's controls. Plain code shared by painting, hit
// testing and the layout tests; no window-system types.
#pragma once

#include <cstdint>

#include "dsp/numeric.h"
#include "instrument/instrument.h"

namespace fennomar {

// A control's rectangle in pixels: layout units times editorScale, truncated; a width or
// height that comes out as 0 is taken as 1.
struct PixelRect {
    int32_t left, top, width, height;
    int32_t right() const { return left + width; }
    int32_t bottom() const { return top + height; }
};

inline int32_t scaledCoordinate(int32_t units, float scale) { return truncToInt(static_cast<float>(units) * scale); }

inline int32_t scaledSize(int32_t units, float scale) {
    const int32_t size = scaledCoordinate(units, scale);
    return size == 0 ? 1 : size;
}

inline PixelRect pixelRect(const ControlNode& control, float scale) {
    return {scaledCoordinate(control.left, scale), scaledCoordinate(control.top, scale),
            scaledSize(control.width, scale), scaledSize(control.height, scale)};
}

// Font height in pixels: fontSize times the scale, kept to a signed byte, 1 when 0.
inline int32_t fontHeight(const ControlNode& control, float scale) {
    const int8_t height = lowByte(truncToInt(static_cast<float>(control.fontSize) * scale));
    return height == 0 ? 1 : height;
}

inline bool isParamControl(const Instrument& instrument, const ControlNode& control) {
    return control.id >= 0 && control.id < instrument.numParams && control.id < kParamCount;
}

// The entry of paramValues for a control bound to a parameter, otherwise its own value.
inline float controlValue(const Instrument& instrument, const ControlNode& control) {
    return isParamControl(instrument, control) ? instrument.paramValues[control.id].load() : control.value;
}

// Both edges included; the first control in list order wins.
inline ControlNode* controlAt(const Instrument& instrument, int32_t x, int32_t y) {
    for (ControlNode* control = instrument.controls; control != nullptr; control = control->next) {
        const PixelRect r = pixelRect(*control, instrument.editorScale);
        if (r.left <= x && x <= r.right() && r.top <= y && y <= r.bottom()) return control;
    }
    return nullptr;
}

}  // namespace fennomar
