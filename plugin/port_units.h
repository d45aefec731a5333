// The six parameters as formats with their own control ranges show them (LV2 control ports):
// each in the editor's unit, an integer range whose every value maps onto one program setting
// ("Window" and "Modulation" 0..100, "Atack" -80..100, "Sustain" -99..100, "HPF" 10..1500 Hz,
// "LPF" 2000..20000 Hz), and the exact conversion to the normalised value that the VST 2.4
// parameter takes. The Program control selects a bank entry.
#pragma once

#include <cstdint>

namespace fennomar {

struct PortUnit {
    const char* symbol;  // the port's symbol: window, modulation, atack, sustain, hpf, lpf
    int32_t minimum;     // range in the editor's unit
    int32_t maximum;
    bool hertz;  // Hz (the two filters); otherwise the percent of the parameter's label
};

// The unit of parameter index (0..5; anything else reads as parameter 0).
const PortUnit& portUnit(int32_t index);

// The value of parameter index that the first factory program holds, in the port's unit (the
// program an instance starts with).
int32_t portDefault(int32_t index);

// A port value to the normalised value of parameter index: rounded to the nearest integer and
// limited to the range (NaN: the minimum). The parameter then sets exactly that integer: the
// program byte, or the filter's cutoff in Hz.
float portToNormalised(int32_t index, float portValue);

// The port value that a normalised value of parameter index sets, as the parameter application
// sets it (the inverse of the above on every value that the parameter can take).
int32_t normalisedToPort(int32_t index, float normalised);

// A Program port value to a bank entry: rounded and limited to 0..15 (NaN: 0).
int32_t programFromPort(float portValue);

}  // namespace fennomar
