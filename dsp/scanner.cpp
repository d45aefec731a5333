// The sixteen-tap scanned delay. Setup (line size, used length, the taps and the sweep)
// allocates, so it is planned by a writer outside the engine exclusion and made current under
// it, never on the audio thread; the processing of a sub-block runs on the audio thread.
#include "dsp/scanner.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/cpu_features.h"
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

void planScanner(const Scanner& scanner, float scanRate, float depth, float sampleRate, ScannerSetup& setup) {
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

    int32_t capacity = scanner.lineCapacity;
    if (r != scanner.preparedRate || scanner.line == nullptr) {
        const int32_t size = truncToInt(r * 0.2f);
        // Below 5 Hz the 200 ms line has no entry: with nothing to write into, the stage
        // stays inactive.
        if (size <= 0) return;
        setup.replaceLine = true;
        setup.line = static_cast<float*>(std::calloc(static_cast<size_t>(size), sizeof(float)));
        if (setup.line == nullptr) return;  // the old line goes, the stage is inactive
        setup.lineCapacity = size;
        capacity = size;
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

void applyScannerSetup(Scanner& scanner, ScannerSetup& setup) {
    scanner.scanRate = setup.scanRate;
    scanner.depth = setup.depth;
    scanner.wetMix = setup.wetMix;
    if (setup.replaceLine) {
        setup.released = scanner.line;
        scanner.line = setup.line;
        scanner.lineCapacity = setup.lineCapacity;
        setup.line = nullptr;
        setup.replaceLine = false;
    }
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

void releaseScannerSetup(ScannerSetup& setup) {
    std::free(setup.released);
    setup.released = nullptr;
    if (setup.replaceLine) std::free(setup.line);  // a setup that was never applied
    setup.line = nullptr;
    setup.replaceLine = false;
}

void prepare(Scanner& scanner, float sampleRate) {
    ScannerSetup setup;
    planScanner(scanner, scanner.scanRate, scanner.depth, sampleRate, setup);
    applyScannerSetup(scanner, setup);
    releaseScannerSetup(setup);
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

namespace {
struct BaselineTag {};
}  // namespace

bool sweepWeightsPlain(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    return sweepWeightsIn<BaselineTag>(phases, count, tap, weight, next);
}

bool sweepWeights(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    if (kProcessorHasAvx512) return sweepWeightsAvx512(phases, count, tap, weight, next);
    if (kProcessorHasAvx2) return sweepWeightsAvx2(phases, count, tap, weight, next);
    return sweepWeightsPlain(phases, count, tap, weight, next);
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

void scanRunBothTapsPlain(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                          const float* next) {
    float history[kScannerRun + kScannerLinearLine];
    scannerHistory(r, buffer, count, history);
    for (int32_t n = 0; n < count; ++n) {
        const float s = weight[n] * history[count - 1 - n + r.taps[tap[n]]];
        const float added = s + next[n] * history[count - 1 - n + r.taps[tap[n] + 1]];
        buffer[n] = r.dry * buffer[n] + added * r.wet;
    }
    scannerCommit(r, history, count);
}

void scanRunBothTaps(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                     const float* next) {
    if (kProcessorHasAvx2) {
        scanRunBothTapsAvx2(r, buffer, count, tap, weight, next);
        return;
    }
    scanRunBothTapsPlain(r, buffer, count, tap, weight, next);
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
