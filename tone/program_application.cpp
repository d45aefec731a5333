// Program application: makes a bank entry current and derives the wave tables, the three
// filters, the scanner and the level-dependent delay from it. Planned outside the engine
// exclusion by the writer, on whichever thread selects the program (the audio thread included),
// into storage prepared with the rate; only the commit runs under the exclusion. Allocates
// nothing.
#include "tone/program_application.h"

#include <cmath>
#include <utility>

#include "dsp/numeric.h"
#include "dsp/shared_field.h"
#include "dsp/table_read.h"
#include "tone/wave_builder.h"

namespace fennomar {

ProgramStorage spareStorage(const ToneEngine& engine) {
    return ProgramStorage{
        engine.spareWaveA,       engine.spareWaveB,
        engine.waveScratch,      engine.waveCapacity,
        ownLine(engine.scanner), LevelDelayStorage{engine.levelDelaySpare, engine.levelDelayCapacity}};
}

void planProgram(const ToneEngine& engine, const ProgramRecord& record, ProgramRecord* program, float sampleRate,
                 const ProgramStorage& storage, ProgramBuild& build) {
    const float r = sampleRate;
    build.program = program;

    // The same N as the sample-rate setup gives for this rate, never more than was allocated.
    int32_t n = truncToInt(r * 0.01f);
    if (n > storage.capacity) n = storage.capacity;
    build.builtWaveA = n > 0 && storage.waveA != nullptr;
    build.builtWaveB = n > 0 && storage.waveB != nullptr;
    if (build.builtWaveA) {
        buildCarrierWave(record, n, storage.waveA, storage.scratch);
        fillPeriodPairs(storage.waveA, n, tablePairs(storage.waveA, storage.capacity));
    }
    if (build.builtWaveB) {
        buildModulatorWave(record, n, storage.waveB, storage.scratch);
        fillPeriodPairs(storage.waveB, n, tablePairs(storage.waveB, storage.capacity));
    }

    build.highPass = designCopy(engine.highPass);
    build.lowPass = designCopy(engine.lowPass);
    build.bandPass = designCopy(engine.bandPass);
    build.highPass.frequency = record.hpfFreq;
    build.lowPass.frequency = record.lpfFreq;
    design(build.highPass, r);
    design(build.lowPass, r);
    build.bandPass.frequency = record.bandFreq;
    design(build.bandPass, r);

    const float scanRate = static_cast<float>(record.lfoRate) * 0.1f;
    const float depth = std::fabs(static_cast<float>(record.bandMix)) * 0.01f;
    planScanner(engine.scanner, scanRate, depth, r, storage.scannerLine, build.scanner);

    planLevelDelay(record.levelDelayTime, r, storage.levelDelay, build.levelDelay);
}

void commitProgram(ToneEngine& engine, ProgramBuild& build) {
    writeShared(engine.program, build.program);
    if (build.builtWaveA) std::swap(engine.waveA, engine.spareWaveA);
    if (build.builtWaveB) std::swap(engine.waveB, engine.spareWaveB);
    build.builtWaveA = build.builtWaveB = false;
    commitDesign(engine.highPass, build.highPass);
    commitDesign(engine.lowPass, build.lowPass);
    commitDesign(engine.bandPass, build.bandPass);
    applyScannerSetup(engine.scanner, build.scanner);
    applyLevelDelaySetup(engine.levelDelay, engine.levelDelaySpare, build.levelDelay);
    unsettle(engine);
}

}  // namespace fennomar
