// The six automatable parameters as the tone engine applies them.
#pragma once

#include <cstdint>

#include "tone/tone_engine.h"

namespace fennomar {

constexpr int kParamCount = 6;

// Converts normalised value (0 .. 1, not checked) of parameter index into the engine's unit
// and applies it: a byte of the current program (wave A anew for "Window"), or for "HPF"
// and "LPF" the program's cutoff and the filter's design. An index of kParamCount or more
// does nothing. Callers hold the engine exclusion.
void applyParameter(ToneEngine& engine, uint32_t index, float value);

}  // namespace fennomar
