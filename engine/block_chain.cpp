// The block phase of a sub-block. The stages are whole-buffer passes one after another (each
// stage's process()); here they run as one pass over short runs of frames, so that the five
// recurrences (band-pass, the level delay's running sum, the sweep, high-pass, low-pass)
// overlap and the buffers are read and written once, with what has no recurrence (the split,
// the band-pass's feed-forward part, the sweep's weights, the clipper, the pan and the final
// guard) in vector lanes. Every stage does the operations of its own process() in the same
// order, so the bits are those of the passes one after another.
#include "engine/block_chain.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "dsp/biquad.h"
#include "dsp/keep_finite.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

namespace {

constexpr int32_t kRun = 64;  // frames per fused run: its arrays stay small in the first-level cache
static_assert(kRun <= kScannerRun);

// Where a delay stage works: switched off, on the band path (right) or on the main path (left);
// for the level delay also whether it holds a single entry (with a mix of 1).
enum Route { Off, Band, Main, BandOneEntry, MainOneEntry };

constexpr bool onBand(Route r) { return r == Band || r == BandOneEntry; }
constexpr bool oneEntry(Route r) { return r == BandOneEntry || r == MainOneEntry; }

// The stages one after another over the whole sub-block, each by its process(): for filters
// whose mix is not 1, which the speculative run below does not cover.
void chainStageByStage(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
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

// Everything the fused pass carries from one run to the next.
struct ChainState {
    BiquadRun bandPass, highPass, lowPass;
    LevelDelayRun delay;
    ScannerRun scanner;
    float scanPhase;  // the sweep position at the first frame after those whose positions are known
};

// The sweep of a run: tap numbers and weights, the two taps' delays when both sound on every
// frame, and where the loop puts the sweep positions of the next run.
struct SweepRun {
    int32_t tap[kRun];
    float weight[kRun], next[kRun];
    int32_t delay[kRun], nextDelay[kRun];  // taps[m] and taps[m + 1]
    float* ahead;
    float increment, period;
};

// The scanner's step() for a frame whose taps m and m + 1 both sound, with their delays.
inline float scanBothTaps(ScannerRun& r, float x, int32_t delay, int32_t nextDelay, float weight, float next) {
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

// The slots of a circular buffer of length entries that a run of count frames writes, from
// start on upwards (step 1) or downwards (step -1): the whole buffer when it is that short.
struct SavedSlots {
    float values[kRun];
    int32_t first, count;
};

inline void saveSlots(SavedSlots& saved, const float* buffer, int32_t length, int32_t start, int32_t count,
                      bool downwards) {
    if (length <= count) {
        saved.first = 0;
        saved.count = length;
    } else {
        saved.first = downwards ? start - (count - 1) : start;
        if (saved.first < 0) saved.first += length;
        saved.count = count;
    }
    const int32_t tail = length - saved.first < saved.count ? length - saved.first : saved.count;
    std::memcpy(saved.values, buffer + saved.first, static_cast<size_t>(tail) * sizeof(float));
    std::memcpy(saved.values + tail, buffer, static_cast<size_t>(saved.count - tail) * sizeof(float));
}

inline void restoreSlots(const SavedSlots& saved, float* buffer, int32_t length) {
    const int32_t tail = length - saved.first < saved.count ? length - saved.first : saved.count;
    std::memcpy(buffer + saved.first, saved.values, static_cast<size_t>(tail) * sizeof(float));
    std::memcpy(buffer, saved.values + tail, static_cast<size_t>(saved.count - tail) * sizeof(float));
}

// A filter's flush in a form that the compiler can take into vector registers.
inline float flushLane(float x) {
    const float magnitude = __builtin_fabsf(x);
    return (magnitude >= 1e-25f) & (magnitude <= FLT_MAX) ? x : 0.0f;
}

// keepFinite in a form that the compiler can take into vector registers.
inline float finiteLane(float x) {
    const float magnitude = __builtin_fabsf(x);
    return (magnitude >= FLT_MIN) & (magnitude <= FLT_MAX) ? x : 0.0f;
}

// Whether the flush would change any of count values.
inline uint32_t flushWouldChange(const float* values, int32_t count) {
    uint32_t changed = 0;
    for (int32_t n = 0; n < count; ++n)
        changed |= std::bit_cast<uint32_t>(flushLane(values[n])) ^ std::bit_cast<uint32_t>(values[n]);
    return changed;
}

// What the band-pass takes from its input before the recurrence, for the frames of a run: the
// flushed input and the feed-forward part b1 x1 + b0 x + b2 x2.
struct BandPassInput {
    float flushed[kRun + 2];  // x2 and x1 of the run's start, then the flushed inputs
    float feedForward[kRun];
};

void prepareBandPass(const BiquadRun& bp, const float* input, int32_t count, BandPassInput& in) {
    in.flushed[0] = bp.x2;
    in.flushed[1] = bp.x1;
    for (int32_t n = 0; n < count; ++n) in.flushed[n + 2] = flushLane(input[n]);
    for (int32_t n = 0; n < count; ++n) {
        const float* x = in.flushed + n;
        in.feedForward[n] = bp.b1 * x[1] + bp.b0 * x[2] + bp.b2 * x[0];
    }
}

// count <= kRun frames of the chain from input (the split voice sum) into out (the low-pass
// output, before saturation). exact: each filter with its flush, as step() does. Otherwise
// without the flush of the filters' previous outputs and of the high-pass and low-pass
// inputs, returning false when one of them would have changed a value. Then every sum and
// every high-pass input is finite and not -0, so a filter's output sum + (1 - mix) x with a
// mix of 1 (a dry share 0 x x, a signed zero) is the sum itself; the low-pass input, the
// high-pass output, is that sum too.
template <bool exact, bool bothTaps, Route delayRoute, Route scanRoute>
bool runChain(ChainState& s, const float* input, const BandPassInput& bpIn, float* out, int32_t count, float bandMix,
              const SweepRun& sw) {
    BiquadRun bp = s.bandPass, hp = s.highPass, lp = s.lowPass;
    float sums[4][kRun];  // the three filters' sums, then the high-pass inputs
    uint32_t changed = 0;
    float bandOut = 0.0f, highOut = 0.0f;
    for (int32_t n = 0; n < count; ++n) {
        const float x = input[n];
        float main = x, band;
        if (exact) {
            band = step(bp, x);
        } else {
            const float sum = bpIn.feedForward[n] - bp.a1 * bp.y1 - bp.a2 * bp.y2;
            sums[0][n] = sum;
            bandOut = sum;
            band = sum;
            bp.y2 = bp.y1;
            bp.y1 = sum;
        }
        if (delayRoute != Off) {
            float& path = onBand(delayRoute) ? band : main;
            path = oneEntry(delayRoute) ? stepOneEntryUnitMix(s.delay, path) : step(s.delay, path);
        }
        if (scanRoute != Off) {
            float& path = scanRoute == Band ? band : main;
            if (bothTaps)
                path = scanBothTaps(s.scanner, path, sw.delay[n], sw.nextDelay[n], sw.weight[n], sw.next[n]);
            else
                path = step(s.scanner, path, sw.tap[n], sw.weight[n], sw.next[n]);
            sw.ahead[n] = s.scanPhase;
            s.scanPhase = sweepPhase(s.scanPhase, sw.increment, sw.period);
        }
        const float mixed = main + band * bandMix * 0.01f;
        if (exact) {
            out[n] = step(lp, step(hp, mixed));
        } else {
            const float u = mixed;
            sums[3][n] = u;
            const float high = hp.b1 * hp.x1 + hp.b0 * u + hp.b2 * hp.x2 - hp.a1 * hp.y1 - hp.a2 * hp.y2;
            sums[1][n] = high;
            highOut = high;
            hp.x2 = hp.x1;
            hp.x1 = u;
            hp.y2 = hp.y1;
            hp.y1 = high;
            const float v = high;
            const float low = lp.b1 * lp.x1 + lp.b0 * v + lp.b2 * lp.x2 - lp.a1 * lp.y1 - lp.a2 * lp.y2;
            sums[2][n] = low;
            const float lowOut = low;
            lp.x2 = lp.x1;
            lp.x1 = v;
            lp.y2 = lp.y1;
            lp.y1 = low;
            out[n] = lowOut;
        }
    }
    if (!exact) {
        for (const float* run : sums) changed |= flushWouldChange(run, count);
        if (changed != 0) return false;
        bp.x1 = bpIn.flushed[count + 1];
        bp.x2 = bpIn.flushed[count];
        bp.y1Out = bandOut;
        hp.y1Out = highOut;
        lp.y1Out = out[count - 1];
    }
    s.bandPass = bp;
    s.highPass = hp;
    s.lowPass = lp;
    return true;
}

template <Route delayRoute, Route scanRoute>
void fusedChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
    const float bandMix = static_cast<float>(engine.program->bandMix);
    ChainState s;
    s.bandPass = startRun(engine.bandPass);
    s.highPass = startRun(engine.highPass);
    s.lowPass = startRun(engine.lowPass);
    s.delay = startRun(engine.levelDelay);
    s.scanner = startRun(engine.scanner);
    const SaturationRun shaper = startRun(engine.shaperTable, engine.shaperSize, engine.shaperDrive);
    const float panLeft = first.panLeft, panRight = first.panRight;

    float input[kRun], out[kRun];
    SweepRun sw;
    sw.increment = engine.scanner.scanIncrement;
    sw.period = engine.scanner.scanPeriod;
    float phases[2][kRun];
    int current = 0;
    s.scanPhase = engine.scanner.scanPhase;
    if (scanRoute != Off) {
        // The first run's sweep positions; the loop of each run finds those of the next.
        const int32_t count = frames < kRun ? frames : kRun;
        for (int32_t n = 0; n < count; ++n) {
            phases[0][n] = s.scanPhase;
            s.scanPhase = sweepPhase(s.scanPhase, sw.increment, sw.period);
        }
    }
    SavedSlots delaySlots, lineSlots;
    BandPassInput bandPassInput;
    for (int32_t start = 0; start < frames; start += kRun) {
        const int32_t count = frames - start < kRun ? frames - start : kRun;
        const int32_t rest = frames - start - count;
        const int32_t nextCount = rest < kRun ? rest : kRun;
        for (int32_t n = 0; n < count; ++n) input[n] = left[start + n] * 0.5f;
        bool both = false;
        if (scanRoute != Off) {
            both = sweepWeights(phases[current], count, sw.tap, sw.weight, sw.next);
            if (both)
                for (int32_t n = 0; n < count; ++n) {
                    sw.delay[n] = s.scanner.taps[sw.tap[n]];
                    sw.nextDelay[n] = s.scanner.taps[sw.tap[n] + 1];
                }
            sw.ahead = phases[current ^ 1];
        }
        const ChainState saved = s;
        if (delayRoute != Off) saveSlots(delaySlots, s.delay.held, s.delay.length, s.delay.position, count, false);
        if (scanRoute != Off) saveSlots(lineSlots, s.scanner.line, s.scanner.length, s.scanner.write, count, true);
        prepareBandPass(s.bandPass, input, count, bandPassInput);
        const bool done =
            both ? runChain<false, true, delayRoute, scanRoute>(s, input, bandPassInput, out, count, bandMix, sw)
                 : runChain<false, false, delayRoute, scanRoute>(s, input, bandPassInput, out, count, bandMix, sw);
        if (!done) {
            // A flush would have changed a filter's history: the run again from the same state,
            // every filter with its flush.
            s = saved;
            if (delayRoute != Off) restoreSlots(delaySlots, s.delay.held, s.delay.length);
            if (scanRoute != Off) restoreSlots(lineSlots, s.scanner.line, s.scanner.length);
            if (both)
                runChain<true, true, delayRoute, scanRoute>(s, input, bandPassInput, out, count, bandMix, sw);
            else
                runChain<true, false, delayRoute, scanRoute>(s, input, bandPassInput, out, count, bandMix, sw);
        }
        if (scanRoute != Off) {
            // The loop advanced the sweep by count frames; the next run may be shorter.
            if (nextCount < count) s.scanPhase = sw.ahead[nextCount];
            current ^= 1;
        }
        float* l = left + start;
        float* r = right + start;
        if (shaper.on) saturateLanes(shaper, out, out, count);
        for (int32_t n = 0; n < count; ++n) {
            r[n] = finiteLane(out[n] * panRight);
            l[n] = finiteLane(out[n] * panLeft);
        }
    }
    finishRun(s.bandPass, engine.bandPass);
    finishRun(s.highPass, engine.highPass);
    finishRun(s.lowPass, engine.lowPass);
    finishRun(s.delay, engine.levelDelay);
    finishRun(s.scanner, engine.scanner);
    if (scanRoute != Off) engine.scanner.scanPhase = s.scanPhase;
}

template <Route delayRoute>
void fusedChainFor(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames,
                   Route scanRoute) {
    switch (scanRoute) {
    case Band: fusedChain<delayRoute, Band>(engine, first, left, right, frames); break;
    case Main: fusedChain<delayRoute, Main>(engine, first, left, right, frames); break;
    default: fusedChain<delayRoute, Off>(engine, first, left, right, frames); break;
    }
}

}  // namespace

void renderChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
    if (engine.bandPass.mix != 1.0f || engine.highPass.mix != 1.0f || engine.lowPass.mix != 1.0f) {
        chainStageByStage(engine, first, left, right, frames);
        return;
    }
    const ProgramRecord& program = *engine.program;
    const LevelDelayRun delay = startRun(engine.levelDelay);
    const ScannerRun scanner = startRun(engine.scanner);
    const bool single = delay.length == 1 && delay.mix == 1.0f;
    const Route delayRoute = !delay.on                    ? Off
                             : program.levelDelayTime > 0 ? (single ? BandOneEntry : Band)
                                                          : (single ? MainOneEntry : Main);
    const Route scanRoute = !scanner.on ? Off : program.lfoDepth > 0 ? Band : Main;
    switch (delayRoute) {
    case Band: fusedChainFor<Band>(engine, first, left, right, frames, scanRoute); break;
    case Main: fusedChainFor<Main>(engine, first, left, right, frames, scanRoute); break;
    case BandOneEntry: fusedChainFor<BandOneEntry>(engine, first, left, right, frames, scanRoute); break;
    case MainOneEntry: fusedChainFor<MainOneEntry>(engine, first, left, right, frames, scanRoute); break;
    default: fusedChainFor<Off>(engine, first, left, right, frames, scanRoute); break;
    }
}

}  // namespace fennomar
