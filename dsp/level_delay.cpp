// The level-dependent delay: rebuilt for a program and a rate (planned by program application
// outside the engine exclusion and made current under it, never on the audio thread) and
// processed per sub-block (audio thread).
#include "dsp/level_delay.h"

#include <cmath>
#include <cstdlib>

#include "dsp/numeric.h"

namespace fennomar {

namespace {

inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

void planLevelDelay(int8_t levelDelayTime, float sampleRate, LevelDelaySetup& setup) {
    setup = LevelDelaySetup{};
    setup.levelFraction = std::fabs(static_cast<float>(levelDelayTime)) * 0.01f;
    int32_t length = truncToInt(setup.levelFraction * sampleRate * 0.001f);
    if (length < 0) length = 0;  // only for a negative rate, which the engine never holds
    setup.length = length;
    if (length == 0) return;  // off; the old buffer stays allocated and untouched
    setup.replaceBuffer = true;
    setup.buffer = static_cast<float*>(std::calloc(static_cast<size_t>(length), sizeof(float)));
    if (setup.buffer == nullptr) {
        setup.length = 0;
        return;
    }
    setup.inverseLength = 1.0f / static_cast<float>(length);
}

void applyLevelDelaySetup(LevelDelay& delay, LevelDelaySetup& setup) {
    delay.levelFraction = setup.levelFraction;
    delay.length = setup.length;
    delay.inverseLength = setup.inverseLength;
    if (!setup.replaceBuffer) return;
    setup.released = delay.buffer;
    delay.buffer = setup.buffer;
    delay.position = 0;
    delay.levelSum = 0.0f;
    setup.buffer = nullptr;
    setup.replaceBuffer = false;
}

void releaseLevelDelaySetup(LevelDelaySetup& setup) {
    std::free(setup.released);
    setup.released = nullptr;
    if (setup.replaceBuffer) std::free(setup.buffer);  // a setup that was never applied
    setup.buffer = nullptr;
    setup.replaceBuffer = false;
}

void rebuildLevelDelay(LevelDelay& delay, int8_t levelDelayTime, float sampleRate) {
    LevelDelaySetup setup;
    planLevelDelay(levelDelayTime, sampleRate, setup);
    applyLevelDelaySetup(delay, setup);
    releaseLevelDelaySetup(setup);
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
        // Mean level limited to 1. Rounding in the running sum may leave it a little below
        // 0 as a signal decays; the read point then lies a little before the present slot,
        // which still reads inside the buffer.
        float mean = levelSum * inverseLength;
        if (mean > 1.0f) mean = 1.0f;
        const float k = mean * span;
        float r = static_cast<float>(position) + k;
        if (r >= entries) r -= entries;
        // Only a read point at or below -1 (a sum that has drifted far below 0) or NaN (a sum
        // that overflowed within this sub-block) would read outside: it reads the present.
        if (!(r > -1.0f)) r = static_cast<float>(position);
        const int32_t i = static_cast<int32_t>(r);  // -1 < r < length: 0 <= i < length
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

}  // namespace fennomar
