// Everything the tone engine derives from a program.
#pragma once

#include <cstdint>

#include "tone/tone_engine.h"

namespace fennomar {

// Makes bank entry index current (negative: keeps the current one) and derives the wave
// tables, the three filters, the scanner and the level delay from it at the engine's rate.
// An index of kBankSize or more does nothing. Allocates: never on the audio thread.
void applyProgram(ToneEngine& engine, int32_t index);

}  // namespace fennomar
