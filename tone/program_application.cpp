// Program application: makes a bank entry current and derives the wave tables, the three
// filters, the scanner and the level-dependent delay from it. Allocates; runs on the
// user-interface thread under the engine exclusion or while the plug-in is suspended.
#include "tone/program_application.h"

#include <cmath>

#include "dsp/numeric.h"
#include "tone/wave_builder.h"

namespace fennomar {

void applyProgram(ToneEngine& engine, int32_t index) {
    if (index >= kBankSize) return;
    if (index >= 0) engine.program = &engine.bank[index];
    const ProgramRecord& program = *engine.program;
    const float r = engine.sampleRate;

    // The same N as the sample-rate setup gives for this rate, never more than was allocated.
    const int32_t n = waveEntries(engine, truncToInt(r * 0.01f));
    buildCarrierWave(program, n, engine.waveA);
    buildModulatorWave(program, n, engine.waveB);

    engine.highPass.frequency = program.hpfFreq;
    engine.lowPass.frequency = program.lpfFreq;
    design(engine.highPass, r);
    design(engine.lowPass, r);
    engine.bandPass.frequency = program.bandFreq;
    design(engine.bandPass, r);

    engine.scanner.scanRate = static_cast<float>(program.lfoRate) * 0.1f;
    engine.scanner.depth = std::fabs(static_cast<float>(program.bandMix)) * 0.01f;
    prepare(engine.scanner, r);

    rebuildLevelDelay(engine.levelDelay, program.levelDelayTime, r);
}

}  // namespace fennomar
