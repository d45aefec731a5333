// The block phase of a sub-block: the stages one after another over the whole sub-block.
#include "engine/block_chain.h"

#include "dsp/biquad.h"
#include "dsp/keep_finite.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

void renderChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
    const ProgramRecord& program = *engine.program;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = left[i] * 0.5f;
        left[i] = x;
        right[i] = x;
    }
    process(engine.bandPass, right, frames);
    process(engine.levelDelay, program.levelDelayTime > 0 ? right : left, frames);
    process(engine.scanner, program.lfoDepth > 0 ? right : left, frames);
    const float bandMix = static_cast<float>(program.bandMix);
    for (int32_t i = 0; i < frames; ++i) left[i] += right[i] * bandMix * 0.01f;
    processCascade(engine.highPass, engine.lowPass, left, frames);
    saturate(engine.shaperTable, engine.shaperSize, engine.shaperDrive, left, frames);
    for (int32_t i = 0; i < frames; ++i) {
        right[i] = keepFinite(left[i] * first.panRight);
        left[i] = keepFinite(left[i] * first.panLeft);
    }
}

}  // namespace fennomar
