// The block phase of a sub-block: the fixed chain of stages over the mono voice sum, from the
// split into main and band path to the pan. Audio thread only, inside the block driver's
// audioBusy window.
#pragma once

#include <cstdint>

#include "engine/channel_state.h"
#include "tone/tone_engine.h"

namespace fennomar {

// Runs the chain over frames >= 1 of left (which holds the voice sum): split, band-pass,
// level delay, scanner, band mix, high-pass and low-pass, saturation, then the pan of first
// into left and right.
void renderChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames);

}  // namespace fennomar
