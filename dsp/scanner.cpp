// The sixteen-tap scanned delay. Its line is allocated with the rate's set-up, never on the
// audio thread; the setup for a program (used length, the taps and the sweep) allocates
// nothing, is planned by a writer outside the engine exclusion and made current under it; the
// processing of a sub-block runs on the audio thread.
#include "dsp/scanner.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/math.h"
#include "dsp/numeric.h"
#include "dsp/scanner_lanes.h"

namespace fennomar {

namespace {

// The sweep step in the form the processing keeps in range with its single wrap at the top of
// a period of 1: 0 <= increment < 1. Adding or removing whole periods does not change where
// the sweep stands in its cycle, so a negative rate still sweeps the taps backwards.
float normalisedIncrement(float increment) {
    const float period = 1.0f;
    if (!std::isfinite(increment)) increment = 0.0f;
    if (increment >= period || increment <= -period) increment = std::fmod(increment, period);
    if (increment < 0.0f) increment += period;
    if (increment >= period) increment = 0.0f;  // a step of a hair less than a period rounded up
    return increment;
}

// The phase brought into 0 <= phase < period the same way.
float normalisedPhase(float phase, float period) {
    if (!std::isfinite(phase)) phase = 0.0f;
    if (phase >= period || phase < 0.0f) {
        phase = std::fmod(phase, period);
        if (phase < 0.0f) phase += period;
        if (phase >= period) phase = 0.0f;
    }
    return phase;
}

}  // namespace

void initScanner(Scanner& scanner) { std::memset(&scanner, 0, sizeof scanner); }

int32_t scannerLineEntries(float sampleRate) {
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) return 0;
    const int32_t size = truncToInt(sampleRate * 0.2f);
    return size > 0 ? size : 0;
}

bool needsFreshLine(const Scanner& scanner, float sampleRate) {
    const int32_t size = scannerLineEntries(sampleRate);
    if (size <= 0) return false;
    if (scanner.line == nullptr || scanner.lineCapacity != size) return true;
    return scanner.preparedRate != 0.0f && scanner.preparedRate != sampleRate;
}

float* allocateScannerLine(float sampleRate) {
    const int32_t size = scannerLineEntries(sampleRate);
    return size > 0 ? static_cast<float*>(std::calloc(static_cast<size_t>(size), sizeof(float))) : nullptr;
}

float* replaceScannerLine(Scanner& scanner, float* line, int32_t capacity) {
    float* const released = scanner.line;
    scanner.line = line;
    scanner.lineCapacity = line != nullptr ? capacity : 0;
    return released;
}

void planScanner(const Scanner& scanner, float scanRate, float depth, float sampleRate, const ScannerLine& line,
                 ScannerSetup& setup) {
    std::memset(&setup, 0, sizeof setup);
    setup.scanRate = scanRate;
    setup.depth = depth;
    setup.wetMix = scanner.wetMix;
    const float r = sampleRate;
    const float baseDelay = scanner.baseDelay;
    if (!(r > 0.0f) || !(baseDelay > 0.0f) || !(depth > 0.0f) || !std::isfinite(r) || !std::isfinite(baseDelay) ||
        !std::isfinite(depth))
        return;
    float d = depth + baseDelay;
    if (d > 100.0f) d = 100.0f;
    if (setup.wetMix > 1.0f) setup.wetMix = 1.0f;
    if (setup.wetMix < -1.0f) setup.wetMix = -1.0f;
    if (setup.wetMix != setup.wetMix) setup.wetMix = 1.0f;

    // Below 5 Hz the 200 ms line has no entry, and a line of another size (none could be
    // allocated) is none for this rate: with nothing to write into, the stage stays inactive.
    const int32_t capacity = scannerLineEntries(r);
    if (capacity <= 0 || line.line == nullptr || line.capacity != capacity) return;
    // A scanner that starts anew starts from a cleared line. Its own line may be cleared only
    // while the processing does not read it (inactive); one that sounds at another rate gets a
    // fresh line from the rate setup.
    const bool startsAnew = r != scanner.preparedRate || scanner.line == nullptr;
    if (startsAnew && !line.fresh) {
        if (scanner.preparedRate != 0.0f || line.line != scanner.line) return;
        std::memset(line.line, 0, static_cast<size_t>(capacity) * sizeof(float));
    }
    setup.preparedRate = r;

    int32_t length = truncToInt(d * r * 0.002f);
    if (length < 1) length = 1;
    // d * r * 0.002 can round one entry above trunc(r * 0.2) when d is 100.
    if (length > capacity) length = capacity;
    setup.lineLength = length;
    setup.tapBase = truncToInt(r * baseDelay * 0.002f);
    setup.scanIncrement = normalisedIncrement(scanRate / r);

    const int64_t spread = static_cast<int64_t>(setup.lineLength) - setup.tapBase;
    for (int k = 0; k < kScannerTaps / 2; ++k) {
        const int64_t steps = k * spread - k;
        int32_t tap = truncToInt(static_cast<float>(steps) * 0.06666667f + static_cast<float>(setup.tapBase));
        // Every tap stays inside the used line, whatever the settings.
        if (tap < 0) tap = 0;
        if (tap > setup.lineLength - 1) tap = setup.lineLength - 1;
        setup.taps[k] = tap;
        setup.taps[kScannerTaps - 1 - k] = tap;
    }
    setup.active = true;
}

void applyScannerSetup(Scanner& scanner, const ScannerSetup& setup) {
    scanner.scanRate = setup.scanRate;
    scanner.depth = setup.depth;
    scanner.wetMix = setup.wetMix;
    if (!setup.active) {
        scanner.preparedRate = 0.0f;
        return;
    }
    scanner.preparedRate = setup.preparedRate;
    scanner.lineLength = setup.lineLength;
    scanner.tapBase = setup.tapBase;
    scanner.scanIncrement = setup.scanIncrement;
    if (scanner.writeIndex >= scanner.lineLength || scanner.writeIndex < 0) scanner.writeIndex = 0;
    scanner.scanPeriod = 1.0f;
    scanner.scanPhase = normalisedPhase(scanner.scanPhase, scanner.scanPeriod);
    std::memcpy(scanner.taps, setup.taps, sizeof scanner.taps);
}

void prepare(Scanner& scanner, float sampleRate) {
    ScannerLine line = ownLine(scanner);
    if (needsFreshLine(scanner, sampleRate)) {
        float* const fresh = allocateScannerLine(sampleRate);
        std::free(replaceScannerLine(scanner, fresh, scannerLineEntries(sampleRate)));
        line = ScannerLine{scanner.line, scanner.lineCapacity, true};
    }
    ScannerSetup setup;
    planScanner(scanner, scanner.scanRate, scanner.depth, sampleRate, line, setup);
    applyScannerSetup(scanner, setup);
}

void releaseScanner(Scanner& scanner) {
    std::free(scanner.line);
    scanner.line = nullptr;
    scanner.lineCapacity = 0;
    scanner.preparedRate = 0.0f;
}

ScannerRun startRun(Scanner& scanner) {
    ScannerRun r{};
    const int32_t length = scanner.lineLength;
    if (scanner.preparedRate == 0.0f || scanner.line == nullptr || length <= 0 || scanner.lineCapacity < length)
        return r;
    for (int t = 0; t < kScannerTaps; ++t) {
        r.taps[t] = scanner.taps[t];
        if (r.taps[t] < 0 || r.taps[t] >= length) return r;
    }
    if (scanner.writeIndex < 0 || scanner.writeIndex >= length) scanner.writeIndex = length - 1;
    r.on = true;
    r.line = scanner.line;
    r.length = length;
    r.wet = scanner.wetMix;
    r.dry = 1.0f - scanner.wetMix;
    r.write = scanner.writeIndex;
    return r;
}

void retapOutside(const float* phases, int32_t count, int32_t* tap) {
    for (int32_t n = 0; n < count; ++n) {
        const float b = phases[n] * 15.0f;
        if (!(b >= 0.0f && b < 16.0f)) tap[n] = truncToInt(b);
    }
}

bool sweepWeightsAnyTap(const float* phases, int32_t count, const int32_t* tap, float* weight, float* next) {
    int32_t beyond = 0;
    for (int32_t n = 0; n < count; ++n) beyond |= static_cast<int32_t>(static_cast<uint32_t>(tap[n]) > 14u);
    weightsFromTaps<BaselineTag>(phases, count, tap, weight, next, cosineLanes);
    return beyond == 0;
}

bool sweepWeightsBaseline(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    return sweepWeightsIn<BaselineTag>(phases, count, tap, weight, next);
}

constexpr PathForms<SweepWeightsForm> kSweepWeightForms{
    "sweep weights", {sweepWeightsBaseline, sweepWeightsBaseline, sweepWeightsAvx2, sweepWeightsAvx512}};

bool sweepWeights(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    return kSweepWeightForms.inUse()(phases, count, tap, weight, next);
}

void sweep(Scanner& scanner, int32_t count, int32_t* tap, float* weight, float* next) {
    if (count <= 0) return;
    float phases[kScannerRun];
    float phase = scanner.scanPhase;
    for (int32_t n = 0; n < count; ++n) {
        phases[n] = phase;
        phase = sweepPhase(phase, scanner.scanIncrement, scanner.scanPeriod);
    }
    scanner.scanPhase = phase;
    sweepWeights(phases, count, tap, weight, next);
}

void scannerHistory(const ScannerRun& r, const float* buffer, int32_t count, float* history) {
    const int32_t length = r.length;
    for (int32_t n = 0; n < count; ++n) history[count - 1 - n] = buffer[n];
    // Slots write + 1 .. write + length - 1, wrapped: the inputs 1 .. length - 1 frames ago.
    const int32_t from = r.write + 1 == length ? 0 : r.write + 1;
    const int32_t older = length - 1;
    const int32_t tail = length - from < older ? length - from : older;
    std::memcpy(history + count, r.line + from, static_cast<size_t>(tail) * sizeof(float));
    std::memcpy(history + count + tail, r.line, static_cast<size_t>(older - tail) * sizeof(float));
}

void scannerCommit(ScannerRun& r, const float* history, int32_t count) {
    const int32_t length = r.length;
    int32_t last = (r.write - (count - 1)) % length;
    if (last < 0) last += length;
    const int32_t kept = count < length ? count : length;
    const int32_t tail = length - last < kept ? length - last : kept;
    std::memcpy(r.line + last, history, static_cast<size_t>(tail) * sizeof(float));
    std::memcpy(r.line, history + tail, static_cast<size_t>(kept - tail) * sizeof(float));
    r.write = last - 1 < 0 ? length - 1 : last - 1;
}

float sweepPhaseAfter(float phase, float increment, float period, int64_t frames) {
    if (!(period == 1.0f && increment >= 0.0f && increment < 1.0f && phase >= 0.0f && phase < 1.0f)) {
        for (int64_t n = 0; n < frames; ++n) phase = sweepPhase(phase, increment, period);
        return phase;
    }
    // Inside a binade every phase is k units of its spacing g (the subnormals share the lowest
    // normal binade's g = 2^-149, so there k starts at 0). An advance that stays inside rounds
    // the exact sum to the nearest multiple of g: it adds the increment rounded to whole units,
    // m, the same for every phase of the binade. An increment of exactly m + 1/2 units (a tie)
    // rounds to the even k: after one real advance k is even, and from then on each adds m
    // rounded up to even. The advance that leaves the binade (or wraps at 1) is a real one.
    constexpr uint32_t kTop = (1u << 24) - 1;  // the largest k of a binade
    // increment = M x 2^(e - 150) (e the biased exponent, 1 for the subnormals, whose M has no
    // leading bit): its units in a binade of exponent x are M x 2^(e - x), exact in integers.
    const uint32_t incrementBits = std::bit_cast<uint32_t>(increment);
    const uint32_t incrementExponent = incrementBits >> 23 == 0 ? 1 : incrementBits >> 23;
    const uint32_t significand = (incrementBits & 0x7FFFFFu) | (incrementBits >> 23 == 0 ? 0u : 0x800000u);
    float p = phase;
    int64_t left = frames;
    if (std::signbit(p) && left > 0) {  // -0: one real advance leaves it
        p = sweepPhase(p, increment, period);
        --left;
    }
    while (left > 0) {
        const uint32_t bits = std::bit_cast<uint32_t>(p);
        const uint32_t exponent = bits >> 23 == 0 ? 1 : bits >> 23;  // biased; the subnormals with 1
        const uint32_t base = (exponent - 1) << 23;
        const uint32_t k = bits - base;
        // m: the units rounded to the nearest whole (a tie marked), or beyond the binade.
        uint32_t m = kTop + 1;  // beyond the binade in one advance
        bool tie = false;
        if (incrementExponent >= exponent) {
            const uint32_t shift = incrementExponent - exponent;
            if (shift < 24 && (static_cast<uint64_t>(significand) << shift) < kTop) m = significand << shift;
        } else {
            const uint32_t shift = exponent - incrementExponent;  // 1 or more
            if (shift > 25) {
                m = 0;  // below half a unit
            } else {
                const uint32_t whole = significand >> shift, part = significand & ((1u << shift) - 1),
                               half = 1u << (shift - 1);
                m = whole + (part > half ? 1u : 0u);
                tie = part == half;
            }
        }
        if (tie) {
            if (k & 1u) {
                p = sweepPhase(p, increment, period);
                --left;
                continue;
            }
            m += m & 1u;
        }
        if (m == 0) return p;  // the advance rounds away: the phase stands
        if (m > kTop - k) {
            p = sweepPhase(p, increment, period);
            --left;
            continue;
        }
        // Every advance left stays inside when left x m fits (the common case: no division).
        const int64_t inside =
            static_cast<uint64_t>(left) * m <= kTop - k ? left : static_cast<int64_t>((kTop - k) / m);
        const int64_t steps = inside < left ? inside : left;
        p = std::bit_cast<float>(base + k + static_cast<uint32_t>(steps) * m);
        left -= steps;
    }
    return p;
}

void scanRunBothTapsBaseline(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                             const float* next) {
    float history[kScannerRun + kScannerLinearLine];
    scannerHistory(r, buffer, count, history);
    scanFramesFromCopy<BaselineTag>(r, history, buffer, 0, count, tap, weight, next);
    scannerCommit(r, history, count);
}

constexpr PathForms<ScanBothTapsForm> kScanBothTapsForms{
    "scanner both taps",
    {scanRunBothTapsBaseline, scanRunBothTapsBaseline, scanRunBothTapsAvx2, scanRunBothTapsAvx512}};

void scanRunBothTaps(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                     const float* next) {
    kScanBothTapsForms.inUse()(r, buffer, count, tap, weight, next);
}

void process(Scanner& scanner, float* buffer, int32_t count) {
    ScannerRun run = startRun(scanner);
    if (!run.on) return;
    int32_t tap[kScannerRun];
    float weight[kScannerRun], next[kScannerRun];
    for (int32_t first = 0; first < count; first += kScannerRun) {
        const int32_t length = count - first < kScannerRun ? count - first : kScannerRun;
        sweep(scanner, length, tap, weight, next);
        for (int32_t n = 0; n < length; ++n)
            buffer[first + n] = step(run, buffer[first + n], tap[n], weight[n], next[n]);
    }
    finishRun(run, scanner);
}

}  // namespace fennomar
