// The six automatable parameters as the tone engine applies them.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "tone/tone_engine.h"

namespace fennomar {

constexpr int kParamCount = 6;

// One parameter change: planned by a writer outside the engine exclusion, made current by
// commitParameter under it.
struct ParameterChange {
    uint32_t index;
    int8_t byte;      // the program byte of parameters 0 to 3
    bool builtWaveA;  // "Window": wave A drawn into the engine's spare table
    float cutoff;     // "HPF", "LPF": the cutoff asked for, which the program keeps (Hz)
    Biquad filter;    // and the designed copy of the filter, as the design limits it
};

// Converts normalised value (0 .. 1, not checked) of parameter index into the engine's unit
// and prepares it: the byte of the current program (wave A anew for "Window", into the
// engine's spare table with its scratch: nothing is allocated), or for "HPF" and "LPF" the
// program's cutoff and the filter's design. Returns false for an index of kParamCount or
// more, which changes nothing.
bool planParameter(const ToneEngine& engine, uint32_t index, float value, ParameterChange& change);

// Makes change current: the program byte (written as a shared field: the read-back takes it
// without the exclusion), wave A, or the program's cutoff and the filter's design. Under the
// engine exclusion.
void commitParameter(ToneEngine& engine, const ParameterChange& change);

// The integer setting that normalised value (0 .. 1) of parameter index gives the program: the
// byte of parameters 0 to 3, or for "HPF" and "LPF" the cutoff asked for (Hz). Needs no
// engine. 0 for an index of kParamCount or more.
int32_t parameterSetting(uint32_t index, float value);

// The number that the text of parameter index shows once value is applied: the program byte
// of parameters 0 to 3, or for "HPF" and "LPF" the cutoff as the filter's design limits it
// for the rate (Hz, toward zero). Changes nothing; reads the filters' designs, so the caller
// keeps the writers away. 0 for an index of kParamCount or more.
int32_t shownParameter(const ToneEngine& engine, uint32_t index, float value);

}  // namespace fennomar
