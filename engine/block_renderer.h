// One sub-block of stereo audio from the tone engine. Audio thread only, inside the block
// driver's audioBusy window.
#pragma once

#include <cstdint>

#include "engine/channel_state.h"
#include "tone/tone_engine.h"

namespace fennomar {

// Renders frames (at most the driver's sub-block size) into outputs[0] and outputs[1]: the
// eight voices, the fixed chain of stages, then the pan of first (MIDI channel 1). Before
// any sample rate the output is silence and no state moves. While the chain is settled
// (engine/settled_chain.h) and every voice free, only what moves in silence moves, with the
// same bits. Returns 0.
int renderBlock(ToneEngine& engine, const ChannelState& first, float* const* outputs, int32_t frames);

// The paths of the voice lanes; every one gives the same bits. The product renders with the
// fastest the processor has (AVX-512, then AVX2, then SSE2); tests and benchmarks may force one.
enum class VoicePath : int {
    Automatic = 0,
    Scalar = 1,  // one lane at a time
    Sse2 = 2,    // two groups of four lanes, every x86-64 processor
    Avx2 = 3,    // one group of eight lanes
    Avx512 = 4,  // one group of eight lanes, mask registers and 8 x 64-bit gathers (F, VL, DQ)
};

// Process-wide, any thread; takes effect from the next sub-block. A path the processor lacks
// falls back to the automatic choice.
void forceVoicePath(VoicePath path);
bool voicePathAvailable(VoicePath path);
// The path that renders now (never Automatic).
VoicePath voicePathInUse();

}  // namespace fennomar
