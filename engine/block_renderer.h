// One sub-block of stereo audio from the tone engine. Audio thread only, inside the block
// driver's audioBusy window.
#pragma once

#include <cstdint>

#include "dsp/processor_path.h"  // the paths: forceVoicePath, voicePathInUse
#include "engine/channel_state.h"
#include "tone/tone_engine.h"

namespace fennomar {

// Renders frames (at most the driver's sub-block size) into outputs[0] and outputs[1]: the
// eight voices, the fixed chain of stages, then the pan of first (MIDI channel 1). Before
// any sample rate the output is silence and no state moves. While the chain is settled
// (engine/settled_chain.h) and every voice free, only what moves in silence moves, with the
// same bits. Returns 0.
int renderBlock(ToneEngine& engine, const ChannelState& first, float* const* outputs, int32_t frames);
}  // namespace fennomar
