// The block chain at rest: once every voice is free and the chain holds nothing but zeros, a
// sub-block whose input is +0 would give the same output in every frame and leave every value
// as it found it but the delay lines' positions and the sweep. Such a sub-block advances only
// those and fills the output, with the bits of the full chain. Audio thread only, inside the
// block driver's audioBusy window.
#pragma once

#include <cstdint>

#include "engine/channel_state.h"
#include "tone/tone_engine.h"

namespace fennomar {

// After a sub-block of frames that ran in full: whether the chain has now settled (every voice
// free, every filter history and delay line entry +0, the level delay's running sum finite and
// not -0); marks the engine so, or as unsettled. The delay lines are scanned only when the filters are clear,
// and not again before the entries found non-zero can have been overwritten.
bool settleAfterFullBlock(ToneEngine& engine, int32_t frames);

// A sub-block of a settled engine whose input is +0 in every frame (only left[0] need hold
// it): the output into left and right, the positions and the sweep
// advanced. The output frame is rendered once by the chain itself and kept while the pan
// stays. Returns false, with the sub-block rendered in full, when that frame left the chain
// unsettled.
bool renderSettledChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames);

// Tests: with on, every sub-block of engine runs in full and the engine never settles.
void forceFullWork(ToneEngine& engine, bool on);

// Whether the next sub-block of engine may take the settled form.
inline bool chainSettled(const ToneEngine& engine) { return engine.silence.settled && !engine.silence.fullWork; }

// Whether no voice sounds: the first condition of the settled form.
inline bool everyVoiceFree(const ToneEngine& engine) {
    for (const Voice& voice : engine.voices)
        if (voice.state != Free) return false;
    return true;
}

}  // namespace fennomar
