// The block phase of a sub-block: the stages' runs started from the engine, the pipeline of the
// path in use (engine/block_chain_pipeline.h) over them, and the runs finished back into the
// engine; with the pipeline's rare and frame-by-frame parts and its baseline form.
#include "engine/block_chain.h"

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_chain_pipeline.h"
#include "engine/block_renderer.h"

namespace fennomar {

namespace chainpipeline {

void frontExact(Route delayRoute, BiquadRun& bandPass, LevelDelayRun& delay, const float* input, float* band,
                float* main, int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
        float m = input[n];
        float b = step(bandPass, m);
        if (delayRoute != Off) {
            float& path = onBand(delayRoute) ? b : m;
            path = oneEntry(delayRoute) ? stepOneEntryUnitMix(delay, path) : step(delay, path);
        }
        band[n] = b;
        main[n] = m;
    }
}

void backExact(BiquadRun& highPass, BiquadRun& lowPass, const float* in, int32_t count, int32_t lowFrom, float* low) {
    float highs[kRun + 2];
    highs[0] = highPass.y2;
    highs[1] = highPass.y1;
    for (int32_t n = 0; n < count; ++n) highs[n + 2] = step(highPass, in[n]);
    for (int32_t n = lowFrom; n < count; ++n) low[n] = step(lowPass, highs[n]);
}

void lowTail(BiquadRun& lowPass, const BiquadRun& highPass, float* last, int32_t tail) {
    if (tail == 2) last[0] = step(lowPass, highPass.y2);
    last[tail - 1] = step(lowPass, highPass.y1);
}

// The scanner's step() for a frame whose taps m and m + 1 both sound, with their delays.
static float scanBothTaps(ScannerRun& r, float x, int32_t delay, int32_t nextDelay, float weight, float next) {
    r.line[r.write] = x;
    int32_t i = r.write + delay;
    if (i >= r.length) i -= r.length;
    int32_t j = r.write + nextDelay;
    if (j >= r.length) j -= r.length;
    const float s = weight * r.line[i];
    const float added = s + next * r.line[j];
    r.write = r.write - 1 < 0 ? r.length - 1 : r.write - 1;
    return r.dry * x + added * r.wet;
}

void scanFrames(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight, const float* next,
                bool both) {
    for (int32_t n = 0; n < count; ++n) {
        if (both)
            buffer[n] = scanBothTaps(r, buffer[n], r.taps[tap[n]], r.taps[tap[n] + 1], weight[n], next[n]);
        else
            buffer[n] = step(r, buffer[n], tap[n], weight[n], next[n]);
    }
}

}  // namespace chainpipeline

namespace {

// The baseline forms of the sweep's weights, the clipper and the scanner.
using BaselinePasses =
    chainlanes::LanePasses<BaselineTag, sweepWeightsBaseline, saturateLanesBaseline, scanRunBothTapsBaseline>;

// The lane passes of the path in use, so that forcing one path forces every form.
ChainForm chainInUse() { return kChainForms.inUse(); }

}  // namespace

const ChainLanes kChainLanesBaseline = chainlanes::lanesOf<BaselinePasses>();
void renderChainBaseline(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute) {
    ChainPipeline<BaselinePasses>::render(c, left, right, frames, delayRoute, scanRoute);
}

constexpr PathForms<ChainForm> kChainForms{
    "chain", {renderChainBaseline, renderChainBaseline, renderChainAvx2, renderChainAvx512}};
constexpr PathForms<const ChainLanes*> kChainLaneForms{
    "chain lanes", {&kChainLanesBaseline, &kChainLanesBaseline, &kChainLanesAvx2, &kChainLanesAvx512}};

void renderChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
    const ProgramRecord& program = *engine.program;
    ChainRuns c{startRun(engine.bandPass),
                startRun(engine.highPass),
                startRun(engine.lowPass),
                startRun(engine.levelDelay),
                startRun(engine.scanner),
                startRun(engine.shaperTable, engine.shaperSize, engine.shaperDrive),
                static_cast<float>(program.bandMix),
                first.panLeft,
                first.panRight,
                engine.scanner.scanIncrement,
                engine.scanner.scanPeriod,
                engine.scanner.scanPhase};
    const bool single = c.delay.length == 1 && c.delay.mix == 1.0f;
    const Route delayRoute = !c.delay.on                  ? Off
                             : program.levelDelayTime > 0 ? (single ? BandOneEntry : Band)
                                                          : (single ? MainOneEntry : Main);
    const Route scanRoute = !c.scanner.on ? Off : program.lfoDepth > 0 ? Band : Main;
    chainInUse()(c, left, right, frames, delayRoute, scanRoute);
    finishRun(c.bandPass, engine.bandPass);
    finishRun(c.highPass, engine.highPass);
    finishRun(c.lowPass, engine.lowPass);
    finishRun(c.delay, engine.levelDelay);
    finishRun(c.scanner, engine.scanner);
    if (scanRoute != Off) engine.scanner.scanPhase = c.phase;
}

}  // namespace fennomar
