// The sixteen-tap scanned delay. Setup (line size, used length, the taps and the sweep)
// allocates, so it runs inside program application, never on the audio thread; the
// processing of a sub-block runs on the audio thread.
#include "dsp/scanner.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dsp/numeric.h"

namespace fennomar {

namespace {

void deactivate(Scanner& scanner) { scanner.preparedRate = 0.0f; }

// Brings the sweep into the form the processing keeps in range with its single wrap at the
// top: 0 <= scanIncrement < scanPeriod and 0 <= scanPhase < scanPeriod. Adding or removing
// whole periods does not change where the sweep stands in its cycle, so a negative rate still
// sweeps the taps backwards.
void normaliseSweep(Scanner& scanner) {
    const float period = scanner.scanPeriod;
    float increment = scanner.scanIncrement;
    if (!std::isfinite(increment)) increment = 0.0f;
    if (increment >= period || increment <= -period) increment = std::fmod(increment, period);
    if (increment < 0.0f) increment += period;
    if (increment >= period) increment = 0.0f;  // a step of a hair less than a period rounded up
    scanner.scanIncrement = increment;

    float phase = scanner.scanPhase;
    if (!std::isfinite(phase)) phase = 0.0f;
    if (phase >= period || phase < 0.0f) {
        phase = std::fmod(phase, period);
        if (phase < 0.0f) phase += period;
        if (phase >= period) phase = 0.0f;
    }
    scanner.scanPhase = phase;
}

}  // namespace

void initScanner(Scanner& scanner) { std::memset(&scanner, 0, sizeof scanner); }

void prepare(Scanner& scanner, float sampleRate) {
    const float r = sampleRate;
    if (!(r > 0.0f) || !(scanner.baseDelay > 0.0f) || !(scanner.depth > 0.0f) || !std::isfinite(r) ||
        !std::isfinite(scanner.baseDelay) || !std::isfinite(scanner.depth)) {
        deactivate(scanner);
        return;
    }
    float d = scanner.depth + scanner.baseDelay;
    if (d > 100.0f) d = 100.0f;
    if (scanner.wetMix > 1.0f) scanner.wetMix = 1.0f;
    if (scanner.wetMix < -1.0f) scanner.wetMix = -1.0f;
    if (scanner.wetMix != scanner.wetMix) scanner.wetMix = 1.0f;

    if (r != scanner.preparedRate || scanner.line == nullptr) {
        const int32_t size = truncToInt(r * 0.2f);
        // Below 5 Hz the 200 ms line has no entry: with nothing to write into, the stage
        // stays inactive.
        if (size <= 0) {
            deactivate(scanner);
            return;
        }
        float* line = static_cast<float*>(std::calloc(static_cast<size_t>(size), sizeof(float)));
        std::free(scanner.line);
        scanner.line = line;
        if (line == nullptr) {
            scanner.lineCapacity = 0;
            deactivate(scanner);
            return;
        }
        scanner.lineCapacity = size;
        scanner.preparedRate = r;
    }

    int32_t length = truncToInt(d * r * 0.002f);
    if (length < 1) length = 1;
    // d * r * 0.002 can round one entry above trunc(r * 0.2) when d is 100.
    if (length > scanner.lineCapacity) length = scanner.lineCapacity;
    scanner.lineLength = length;
    scanner.tapBase = truncToInt(r * scanner.baseDelay * 0.002f);
    scanner.scanIncrement = scanner.scanRate / r;
    if (scanner.writeIndex >= scanner.lineLength || scanner.writeIndex < 0) scanner.writeIndex = 0;
    scanner.scanPeriod = 1.0f;
    normaliseSweep(scanner);

    const int64_t spread = static_cast<int64_t>(scanner.lineLength) - scanner.tapBase;
    for (int k = 0; k < kScannerTaps / 2; ++k) {
        const int64_t steps = k * spread - k;
        int32_t tap = truncToInt(static_cast<float>(steps) * 0.06666667f + static_cast<float>(scanner.tapBase));
        // Every tap stays inside the used line, whatever the settings.
        if (tap < 0) tap = 0;
        if (tap > scanner.lineLength - 1) tap = scanner.lineLength - 1;
        scanner.taps[k] = tap;
        scanner.taps[kScannerTaps - 1 - k] = tap;
    }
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
        if (m >= 0 && m < kScannerTaps) s = (1.0f + std::cos(kPiFloat * f)) * 0.5f * tap(m);
        if (m >= -1 && m < kScannerTaps - 1)
            s += (1.0f + std::cos(kPiFloat * (static_cast<float>(m + 1) - b))) * 0.5f * tap(m + 1);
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
