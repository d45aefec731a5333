// The sixteen-tap scanned delay. Setup (line size, used length, the taps and the sweep)
// allocates, so it is planned by a writer outside the engine exclusion and made current under
// it, never on the audio thread; the processing of a sub-block runs on the audio thread.
#include "dsp/scanner.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/numeric.h"
#include "dsp/math.h"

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

void process(Scanner& scanner, float* buffer, int32_t count) {
    const int32_t length = scanner.lineLength;
    if (scanner.preparedRate == 0.0f || scanner.line == nullptr || length <= 0 || scanner.lineCapacity < length) return;
    int32_t taps[kScannerTaps];
    for (int t = 0; t < kScannerTaps; ++t) {
        taps[t] = scanner.taps[t];
        if (taps[t] < 0 || taps[t] >= length) return;
    }
    if (scanner.writeIndex < 0 || scanner.writeIndex >= length) scanner.writeIndex = length - 1;
    float* line = scanner.line;
    const float wet = scanner.wetMix;
    const float dry = 1.0f - wet;
    const float period = scanner.scanPeriod;
    const float increment = scanner.scanIncrement;
    float phase = scanner.scanPhase;
    int32_t write = scanner.writeIndex;
    // Tap t: the input taps[t] frames ago, the line index reduced once at its length.
    auto tap = [&](int32_t t) {
        int32_t index = write + taps[t];
        if (index >= length) index -= length;
        return line[index];
    };
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        line[write] = x;
        const float b = phase * 15.0f;
        // b lies in 0..15 while the sweep stays in its period: a plain conversion there.
        const int32_t m = b >= 0.0f && b < 16.0f ? static_cast<int32_t>(b) : truncToInt(b);
        const float f = b - static_cast<float>(m);
        float s = 0.0f;
        if (m >= 0 && m < kScannerTaps) s = (1.0f + cosine(kPiFloat * f)) * 0.5f * tap(m);
        if (m >= -1 && m < kScannerTaps - 1)
            s += (1.0f + cosine(kPiFloat * (static_cast<float>(m + 1) - b))) * 0.5f * tap(m + 1);
        buffer[n] = dry * x + s * wet;
        // The sweep wraps both ways: a negative increment (negative lfoRate) runs it backwards.
        phase += increment;
        if (phase >= period)
            phase -= period;
        else if (phase < 0.0f)
            phase += period;
        write = write - 1 < 0 ? length - 1 : write - 1;
    }
    scanner.scanPhase = phase;
    scanner.writeIndex = write;
}

}  // namespace fennomar
