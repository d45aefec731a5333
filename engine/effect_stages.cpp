#include "engine/effect_stages.h"

#include <bit>
#include <cfloat>
#include <cmath>

#include "tone/biquad.h"
#include "tone/level_delay.h"
#include "tone/scanner.h"
#include "tone/tone_engine.h"

namespace fennomar {

namespace {

constexpr float kPi = 3.14159265358979f;

// The filters' flush: magnitudes below 1e-25 and NaN become 0, and so do infinities, so that
// an overflowing input never sticks in a filter's histories. Positive floats order like their
// bit patterns, so 1e-25 <= |x| <= FLT_MAX is one unsigned range test on the magnitude bits
// (NaN and infinity lie above FLT_MAX).
constexpr uint32_t kTinyBits = std::bit_cast<uint32_t>(1e-25f);
constexpr uint32_t kLargestBits = std::bit_cast<uint32_t>(FLT_MAX);

inline float flushFilter(float x) {
    const uint32_t magnitude = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
    return magnitude - kTinyBits <= kLargestBits - kTinyBits ? x : 0.0f;
}

inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

void process(Biquad& filter, float* buffer, int32_t count) {
    if (count <= 0) return;
    const float b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
    const float mix = filter.mix;
    const float dry = 1.0f - mix;
    // x1 is flushed once here: from the second frame on it is the flushed input before.
    float x1 = flushFilter(filter.x1), x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
    for (int32_t n = 0; n < count; ++n) {
        const float x = flushFilter(buffer[n]);
        y1 = flushFilter(y1);
        const float sum = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        const float y = mix * sum + dry * x;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        buffer[n] = y;
    }
    filter.x1 = x1;
    filter.x2 = x2;
    filter.y1 = y1;
    filter.y2 = y2;
}

void process(LevelDelay& delay, float* buffer, int32_t count) {
    if (delay.inverseLength == 0.0f || delay.buffer == nullptr || delay.length <= 0) return;
    const int32_t length = delay.length;
    float* held = delay.buffer;
    if (delay.position < 0 || delay.position >= length) delay.position = 0;
    const float span = static_cast<float>(length - 1);
    const float entries = static_cast<float>(length);
    const float inverseLength = delay.inverseLength;
    const float mix = delay.mix;
    const float dry = 1.0f - mix;
    float levelSum = delay.levelSum;
    int32_t position = delay.position;
    for (int32_t n = 0; n < count; ++n) {
        // A non-finite input is held as silence, so the running sum stays finite.
        const float x = finiteOrZero(buffer[n]);
        levelSum -= std::fabs(held[position]);
        held[position] = x;
        levelSum += std::fabs(x);
        // Mean level limited to 0..1: rounding in the running sum may leave it a little
        // below 0, and NaN reads as 0.
        float mean = levelSum * inverseLength;
        mean = mean > 0.0f ? mean : 0.0f;
        mean = mean < 1.0f ? mean : 1.0f;
        const float k = mean * span;
        float r = static_cast<float>(position) + k;
        if (r >= entries) r -= entries;
        const int32_t i = static_cast<int32_t>(r);  // 0 <= r < length
        const int32_t next = i + 1 < length ? i + 1 : 0;
        const float y = (held[next] - held[i]) * (r - static_cast<float>(i)) + held[i];
        buffer[n] = y * mix + dry * x;
        position = position + 1 == length ? 0 : position + 1;
    }
    delay.position = position;
    // A sum that overflowed is rebuilt from what the buffer holds.
    if (!std::isfinite(levelSum)) {
        float sum = 0.0f;
        for (int32_t j = 0; j < length; ++j) sum += std::fabs(held[j]);
        levelSum = sum;
    }
    delay.levelSum = levelSum;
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
        if (m >= 0 && m < kScannerTaps) s = (1.0f + std::cos(kPi * f)) * 0.5f * tap(m);
        if (m >= -1 && m < kScannerTaps - 1)
            s += (1.0f + std::cos(kPi * (static_cast<float>(m + 1) - b))) * 0.5f * tap(m + 1);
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

void saturate(ToneEngine& engine, float* buffer, int32_t count) {
    const int32_t size = engine.shaperSize;
    const float* table = engine.shaperTable;
    if (table == nullptr || size < 2) return;
    const float g = engine.shaperDrive;
    const float last = table[size - 1];
    const float lastStep = table[size - 1] - table[size - 2];
    const float scale = static_cast<float>(size);
    const float lastEntry = static_cast<float>(size - 1);
    // trunc(u) < size - 2 exactly when u < size - 2, for u >= 0.
    const float inTable = static_cast<float>(size - 2);
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        const float u = std::fabs(x * g) * 0.15f * scale;
        float y;
        if (u < inTable) {
            const int32_t i = static_cast<int32_t>(u);
            y = table[i] + (table[i + 1] - table[i]) * (u - static_cast<float>(i));
        } else if (u >= inTable) {
            y = last + lastStep * (u - lastEntry);
        } else {
            // NaN: index 0, as the conversion toward zero gives.
            y = 0 < size - 2 ? table[0] + (table[1] - table[0]) * (u - 0.0f) : last + lastStep * (u - lastEntry);
        }
        buffer[n] = x >= 0.0f ? y : -y;
    }
}

// Normal numbers have magnitude bits from FLT_MIN's to FLT_MAX's: one unsigned range test.
void keepFinite(float* buffer, int32_t count) {
    constexpr uint32_t kSmallest = std::bit_cast<uint32_t>(FLT_MIN);
    constexpr uint32_t kLargest = std::bit_cast<uint32_t>(FLT_MAX);
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        const uint32_t magnitude = std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu;
        buffer[n] = magnitude - kSmallest <= kLargest - kSmallest ? x : 0.0f;
    }
}

}  // namespace fennomar
