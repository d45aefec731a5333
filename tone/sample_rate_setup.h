// The rate-dependent part of the tone engine.
#pragma once

#include "tone/tone_engine.h"

namespace fennomar {

// Rebuilds the per-key phase steps, the wave, sine and fade tables and the voices' time base
// for sampleRate (Hz; anything outside 0 < r <= kMaxSampleRate counts as 0). The caller
// re-applies the current program afterwards. Allocates: never on the audio thread.
void setupSampleRate(ToneEngine& engine, float sampleRate);

}  // namespace fennomar
