// The level-dependent delay: rebuilt for a program in storage that the rate's set-up prepared
// (planned by program application outside the engine exclusion and made current under it; it
// allocates nothing) and processed per sub-block (audio thread).
#include "dsp/level_delay.h"

#include <cmath>
#include <cstring>

#include "dsp/numeric.h"

namespace fennomar {

int32_t levelDelayLength(int8_t levelDelayTime, float sampleRate) {
    const float levelFraction = std::fabs(static_cast<float>(levelDelayTime)) * 0.01f;
    const int32_t length = truncToInt(levelFraction * sampleRate * 0.001f);
    return length > 0 ? length : 0;  // below 0 only for a negative rate, which the engine never holds
}

int32_t levelDelayCapacity(float sampleRate) {
    // Every step of the length grows with |levelDelayTime| (a rate that is not a positive
    // number gives 0 for every time, an infinite one the same length for every time but 0), so
    // the longest is that of -128.
    return levelDelayLength(-128, sampleRate);
}

void planLevelDelay(int8_t levelDelayTime, float sampleRate, const LevelDelayStorage& storage, LevelDelaySetup& setup) {
    setup = LevelDelaySetup{};
    setup.levelFraction = std::fabs(static_cast<float>(levelDelayTime)) * 0.01f;
    const int32_t length = levelDelayLength(levelDelayTime, sampleRate);
    if (length == 0) return;  // off; the old buffer stays in place and untouched
    if (storage.spare == nullptr || length > storage.capacity) return;  // no storage: off
    std::memset(storage.spare, 0, static_cast<size_t>(length) * sizeof(float));
    setup.length = length;
    setup.replaceBuffer = true;
    setup.buffer = storage.spare;
    setup.inverseLength = 1.0f / static_cast<float>(length);
}

void applyLevelDelaySetup(LevelDelay& delay, float*& spare, LevelDelaySetup& setup) {
    delay.levelFraction = setup.levelFraction;
    delay.length = setup.length;
    delay.inverseLength = setup.inverseLength;
    if (!setup.replaceBuffer) return;
    spare = delay.buffer;
    delay.buffer = setup.buffer;
    delay.position = 0;
    delay.levelSum = 0.0f;
    setup.buffer = nullptr;
    setup.replaceBuffer = false;
}

void process(LevelDelay& delay, float* buffer, int32_t count) {
    LevelDelayRun run = startRun(delay);
    if (!run.on) return;
    if (run.length == 1 && run.mix == 1.0f)
        for (int32_t n = 0; n < count; ++n) buffer[n] = stepOneEntryUnitMix(run, buffer[n]);
    else
        for (int32_t n = 0; n < count; ++n) buffer[n] = step(run, buffer[n]);
    finishRun(run, delay);
}

}  // namespace fennomar
