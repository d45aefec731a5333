// The level-dependent delay: rebuilt for a program and a rate (planned by program application
// outside the engine exclusion and made current under it, never on the audio thread) and
// processed per sub-block (audio thread).
#include "dsp/level_delay.h"

#include <cmath>
#include <cstdlib>

#include "dsp/numeric.h"

namespace fennomar {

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
    LevelDelayRun run = startRun(delay);
    if (!run.on) return;
    if (run.length == 1 && run.mix == 1.0f)
        for (int32_t n = 0; n < count; ++n) buffer[n] = stepOneEntryUnitMix(run, buffer[n]);
    else
        for (int32_t n = 0; n < count; ++n) buffer[n] = step(run, buffer[n]);
    finishRun(run, delay);
}

}  // namespace fennomar
