// MIDI events into voices, ramps and the two program controllers. Audio thread only, inside
// the block driver's audioBusy window.
#pragma once

#include <cstdint>

#include "engine/channel_state.h"
#include "tone/tone_engine.h"

namespace fennomar {

// Applies one MIDI event (kind = status without channel bits): note on and off for keys
// 0..127, the volume and bend ramps towards first's (MIDI channel 1) values over sampleRate/20
// samples, controllers 20 and 21 into the current program. Returns 0.
int handleMidi(ToneEngine& engine, const ChannelState& first, float sampleRate, int16_t kind, int16_t value1,
               int16_t value2);

}  // namespace fennomar
