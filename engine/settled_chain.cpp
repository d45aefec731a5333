// The settled chain. With every filter history +0 and input +0 a filter's sum is a signed zero
// and its output (sum plus a dry share 0 x +0) is +0; delay lines of +0 read +0 wherever they
// read, so the level delay's read point (its running sum) and the scanner's taps and sweep
// weights change nothing; the clipper, the pan and the final guard then see the same value in
// every frame. What moves is integer positions and the sweep phase, advanced here by the
// frame count.
#include "engine/settled_chain.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/biquad.h"
#include "dsp/level_delay.h"
#include "dsp/scanner.h"
#include "engine/block_chain.h"

namespace fennomar {

namespace {

inline uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }

bool historiesClear(const Biquad& f) { return (bitsOf(f.x1) | bitsOf(f.x2) | bitsOf(f.y1) | bitsOf(f.y2)) == 0; }

bool filtersClear(const ToneEngine& engine) {
    return historiesClear(engine.bandPass) && historiesClear(engine.highPass) && historiesClear(engine.lowPass);
}

// A running sum that a +0 input leaves as it is: finite, and not -0 (-0 - 0 + 0 is +0).
bool sumStands(float levelSum) { return std::isfinite(levelSum) && bitsOf(levelSum) != 0x80000000u; }

// The delay stages as the chain's next run finds them (its start may bring a position back
// into range), without touching the engine.
LevelDelayRun delayAsRun(const ToneEngine& engine) {
    LevelDelay copy = engine.levelDelay;
    return startRun(copy);
}

ScannerRun scannerAsRun(const ToneEngine& engine) {
    Scanner copy = engine.scanner;
    return startRun(copy);
}

// Frames before every entry of line (length entries) can be +0, when the next write goes to
// slot next and the writes move by step (1 upwards, -1 downwards): 0 when every entry is +0
// now, otherwise the frames until the last of the others to be written over is.
int64_t framesUntilClear(const float* line, int32_t length, int32_t next, int32_t step) {
    uint32_t any = 0;
    for (int32_t i = 0; i < length; ++i) any |= bitsOf(line[i]);
    if (any == 0) return 0;
    // The slot written d frames from now is next + step (d - 1): from d = length down.
    int32_t slot = next;
    for (int32_t d = length; d >= 1; --d) {
        slot -= step;
        if (slot < 0) slot += length;
        if (slot >= length) slot -= length;
        if (bitsOf(line[slot]) != 0) return d;
    }
    return 0;
}

// value in every frame: +0, the usual settled output, by the C library's fill of bytes, which
// takes the processor's widest stores.
void fill(float* buffer, int32_t frames, float value) {
    if (frames <= 0) return;
    if (bitsOf(value) == 0) {
        std::memset(buffer, 0, static_cast<size_t>(frames) * sizeof(float));
        return;
    }
    for (int32_t i = 0; i < frames; ++i) buffer[i] = value;
}

// The positions and the sweep after frames settled frames, as the chain moves them.
void advance(ToneEngine& engine, int32_t frames) {
    if (frames <= 0) return;
    LevelDelayRun delay = startRun(engine.levelDelay);
    if (delay.on) {
        // 0 <= position < length: one reduction of the frames and at most one wrap.
        delay.position += frames % delay.length;
        if (delay.position >= delay.length) delay.position -= delay.length;
        finishRun(delay, engine.levelDelay);
    }
    ScannerRun scanner = startRun(engine.scanner);
    if (scanner.on) {
        scanner.write -= frames % scanner.length;
        if (scanner.write < 0) scanner.write += scanner.length;
        finishRun(scanner, engine.scanner);
        Scanner& s = engine.scanner;
        s.scanPhase = sweepPhaseAfter(s.scanPhase, s.scanIncrement, s.scanPeriod, frames);
    }
}

}  // namespace

bool settleAfterFullBlock(ToneEngine& engine, int32_t frames) {
    SilenceState& silence = engine.silence;
    silence.settled = false;
    silence.outputKnown = false;
    silence.wait = silence.wait > frames ? silence.wait - frames : 0;
    if (silence.fullWork) return false;
    if (!everyVoiceFree(engine) || !filtersClear(engine)) return false;
    const LevelDelayRun delay = delayAsRun(engine);
    if (delay.on && !sumStands(delay.levelSum)) return false;
    if (silence.wait > 0) return false;
    int64_t wait = delay.on ? framesUntilClear(delay.held, delay.length, delay.position, 1) : 0;
    const ScannerRun scanner = scannerAsRun(engine);
    if (scanner.on) {
        const int64_t scannerWait = framesUntilClear(scanner.line, scanner.length, scanner.write, -1);
        wait = scannerWait > wait ? scannerWait : wait;
    }
    if (wait > 0) {
        silence.wait = wait;
        return false;
    }
    silence.settled = true;
    return true;
}

bool renderSettledChain(ToneEngine& engine, const ChannelState& first, float* left, float* right, int32_t frames) {
    SilenceState& silence = engine.silence;
    int32_t done = 0;
    if (!silence.outputKnown || bitsOf(first.panLeft) != bitsOf(silence.panLeft) ||
        bitsOf(first.panRight) != bitsOf(silence.panRight)) {
        // The output of a settled frame from the chain itself, and a look at what that frame
        // wrote: the filters' histories, the running sum and the two slots written.
        const LevelDelayRun delay = delayAsRun(engine);
        const ScannerRun scanner = scannerAsRun(engine);
        renderChain(engine, first, left, right, 1);
        const bool clear = filtersClear(engine) &&
                           (!delay.on || (bitsOf(engine.levelDelay.levelSum) == bitsOf(delay.levelSum) &&
                                          bitsOf(delay.held[delay.position]) == 0)) &&
                           (!scanner.on || bitsOf(scanner.line[scanner.write]) == 0);
        if (!clear) {
            unsettle(engine);
            if (frames > 1) {
                fill(left + 1, frames - 1, 0.0f);  // the input, +0 in every frame
                renderChain(engine, first, left + 1, right + 1, frames - 1);
            }
            return false;
        }
        silence.left = left[0];
        silence.right = right[0];
        silence.panLeft = first.panLeft;
        silence.panRight = first.panRight;
        silence.outputKnown = true;
        done = 1;
    }
    fill(left + done, frames - done, silence.left);
    fill(right + done, frames - done, silence.right);
    advance(engine, frames - done);
    return true;
}

void forceFullWork(ToneEngine& engine, bool on) {
    engine.silence.fullWork = on;
    if (on) unsettle(engine);
}

}  // namespace fennomar
