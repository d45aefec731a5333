#include "engine/effect_stages.h"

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
// an overflowing input never sticks in a filter's histories.
inline float flushFilter(float x) {
    const float m = std::fabs(x);
    return m >= 1e-25f && m <= FLT_MAX ? x : 0.0f;
}

inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

void process(Biquad& filter, float* buffer, int32_t count) {
    const float b0 = filter.b0, b1 = filter.b1, b2 = filter.b2, a1 = filter.a1, a2 = filter.a2;
    const float mix = filter.mix;
    float x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;
    for (int32_t n = 0; n < count; ++n) {
        const float x = flushFilter(buffer[n]);
        x1 = flushFilter(x1);
        y1 = flushFilter(y1);
        const float sum = b1 * x1 + b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        const float y = mix * sum + (1.0f - mix) * x;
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
    for (int32_t n = 0; n < count; ++n) {
        // A non-finite input is held as silence, so the running sum stays finite.
        const float x = finiteOrZero(buffer[n]);
        const int32_t position = delay.position;
        delay.levelSum -= std::fabs(held[position]);
        held[position] = x;
        delay.levelSum += std::fabs(x);
        // Mean level limited to 0..1: rounding in the running sum may leave it a little
        // below 0, and NaN reads as 0.
        float mean = delay.levelSum * delay.inverseLength;
        mean = mean > 0.0f ? mean : 0.0f;
        mean = mean < 1.0f ? mean : 1.0f;
        const float k = mean * span;
        float r = static_cast<float>(position) + k;
        if (r >= static_cast<float>(length)) r -= static_cast<float>(length);
        const int32_t i = static_cast<int32_t>(r);  // 0 <= r < length
        const int32_t next = i + 1 < length ? i + 1 : 0;
        const float y = (held[next] - held[i]) * (r - static_cast<float>(i)) + held[i];
        buffer[n] = y * delay.mix + (1.0f - delay.mix) * x;
        delay.position = position + 1 == length ? 0 : position + 1;
    }
    // A sum that overflowed is rebuilt from what the buffer holds.
    if (!std::isfinite(delay.levelSum)) {
        float sum = 0.0f;
        for (int32_t j = 0; j < length; ++j) sum += std::fabs(held[j]);
        delay.levelSum = sum;
    }
}

void process(Scanner& scanner, float* buffer, int32_t count) {
    const int32_t length = scanner.lineLength;
    if (scanner.preparedRate == 0.0f || scanner.line == nullptr || length <= 0 || scanner.lineCapacity < length)
        return;
    for (int32_t delay : scanner.taps)
        if (delay < 0 || delay >= length) return;
    if (scanner.writeIndex < 0 || scanner.writeIndex >= length) scanner.writeIndex = length - 1;
    float* line = scanner.line;
    const float wet = scanner.wetMix;
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        const int32_t write = scanner.writeIndex;
        line[write] = x;
        const float b = scanner.scanPhase * 15.0f;
        const int32_t m = truncToInt(b);
        const float f = b - static_cast<float>(m);
        auto tap = [&](int32_t t) {
            int32_t index = write + scanner.taps[t];
            if (index >= length) index -= length;
            return line[index];
        };
        float s = 0.0f;
        if (m >= 0 && m < kScannerTaps) s = (1.0f + std::cos(kPi * f)) * 0.5f * tap(m);
        if (m >= -1 && m < kScannerTaps - 1)
            s += (1.0f + std::cos(kPi * (static_cast<float>(m + 1) - b))) * 0.5f * tap(m + 1);
        buffer[n] = (1.0f - wet) * x + s * wet;
        // The sweep wraps both ways: a negative increment (negative lfoRate) runs it backwards.
        scanner.scanPhase += scanner.scanIncrement;
        if (scanner.scanPhase >= scanner.scanPeriod) scanner.scanPhase -= scanner.scanPeriod;
        else if (scanner.scanPhase < 0.0f) scanner.scanPhase += scanner.scanPeriod;
        scanner.writeIndex = write - 1 < 0 ? length - 1 : write - 1;
    }
}

void saturate(ToneEngine& engine, float* buffer, int32_t count) {
    const int32_t size = engine.shaperSize;
    const float* table = engine.shaperTable;
    if (table == nullptr || size < 2) return;
    const float g = engine.shaperDrive;
    const float last = table[size - 1];
    const float lastStep = table[size - 1] - table[size - 2];
    const float scale = static_cast<float>(size);
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        const float u = std::fabs(x * g) * 0.15f * scale;
        const int32_t i = truncToInt(u);  // u >= 0 or NaN (0): never negative
        float y;
        if (i < size - 2)
            y = table[i] + (table[i + 1] - table[i]) * (u - static_cast<float>(i));
        else
            y = last + lastStep * (u - static_cast<float>(size - 1));
        buffer[n] = x >= 0.0f ? y : -y;
    }
}

void keepFinite(float* buffer, int32_t count) {
    for (int32_t n = 0; n < count; ++n) {
        const float m = std::fabs(buffer[n]);
        if (!(m >= FLT_MIN && m <= FLT_MAX)) buffer[n] = 0.0f;
    }
}

}  // namespace fennomar
