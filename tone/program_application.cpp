// Program application: makes a bank entry current and derives the wave tables, the three
// filters, the scanner and the level-dependent delay from it. Allocates; runs on the
// user-interface thread under the engine exclusion or while the plug-in is suspended.
#include <cmath>
#include <cstdlib>

#include "shell/instrument.h"
#include "tone/numeric.h"
#include "tone/wave_builder.h"

namespace fennomar {

int32_t waveEntries(const ToneEngine& engine, int32_t n) {
    if (n < 0) return 0;
    return n < engine.waveCapacity ? n : engine.waveCapacity;
}

void rebuildLevelDelay(LevelDelay& delay, int8_t levelDelayTime, float sampleRate) {
    delay.levelFraction = std::fabs(static_cast<float>(levelDelayTime)) * 0.01f;
    int32_t length = truncToInt(delay.levelFraction * sampleRate * 0.001f);
    if (length < 0) length = 0;  // only for a negative rate, which the engine never holds
    delay.length = length;
    if (length == 0) {
        delay.inverseLength = 0.0f;  // off; the old buffer stays allocated and untouched
        return;
    }
    float* buffer = static_cast<float*>(std::calloc(static_cast<size_t>(length), sizeof(float)));
    std::free(delay.buffer);
    delay.buffer = buffer;
    delay.position = 0;
    delay.levelSum = 0.0f;
    if (buffer == nullptr) {
        delay.length = 0;
        delay.inverseLength = 0.0f;
        return;
    }
    delay.inverseLength = 1.0f / static_cast<float>(length);
}

void applyProgram(Instrument& instrument, int32_t index) {
    ToneEngine* engine = instrument.engine;
    if (engine == nullptr || index == instrument.currentProgram || index >= kBankSize) return;
    if (index >= 0) engine->program = &engine->bank[index];
    const ProgramRecord& program = *engine->program;
    const float r = engine->sampleRate;

    // The same N as the sample-rate setup gives for this rate, never more than was allocated.
    const int32_t n = waveEntries(*engine, truncToInt(r * 0.01f));
    buildCarrierWave(program, n, engine->waveA);
    buildModulatorWave(program, n, engine->waveB);

    engine->highPass.frequency = program.hpfFreq;
    engine->lowPass.frequency = program.lpfFreq;
    design(engine->highPass, r);
    design(engine->lowPass, r);
    engine->bandPass.frequency = program.bandFreq;
    design(engine->bandPass, r);

    engine->scanner.scanRate = static_cast<float>(program.lfoRate) * 0.1f;
    engine->scanner.depth = std::fabs(static_cast<float>(program.bandMix)) * 0.01f;
    prepare(engine->scanner, r);

    rebuildLevelDelay(engine->levelDelay, program.levelDelayTime, r);
}

}  // namespace fennomar
