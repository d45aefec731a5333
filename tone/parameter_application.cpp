// The six automatable parameters: normalised value (0 .. 1, not checked) to engine unit.
// Callers hold the engine exclusion (editorBusy raised, audio thread outside the engine).
#include "tone/parameter_application.h"

#include "dsp/numeric.h"
#include "tone/wave_builder.h"

namespace fennomar {

namespace {

// float(offset - x) taken without overflow, for the filter cutoffs (Hz).
float cutoff(int32_t offset, int32_t x) {
    return static_cast<float>(static_cast<int64_t>(offset) - static_cast<int64_t>(x));
}

}  // namespace

void applyParameter(ToneEngine& engine, uint32_t index, float value) {
    if (index >= static_cast<uint32_t>(kParamCount)) return;
    ProgramRecord& program = *engine.program;
    switch (index) {
    case 0:
        program.window = lowByte(truncToInt(value * 100.9f));
        buildCarrierWave(program, waveEntries(engine, engine.tableLength), engine.waveA);
        break;
    case 1: program.modulation = lowByte(truncToInt(value * 100.9f)); break;
    case 2: program.attack = lowByte(wrapSub(-80, truncToInt(value * -180.9f))); break;
    case 3: program.sustain = lowByte(wrapSub(-99, truncToInt(value * -199.9f))); break;
    // The cutoffs go into the program as well, so that a chunk carries them and a later
    // application of the program keeps them. The record holds the cutoff asked for; the
    // filter holds it as the design limits it for the rate.
    case 4:
        program.hpfFreq = cutoff(10, truncToInt(value * -1490.9f));
        engine.highPass.frequency = program.hpfFreq;
        design(engine.highPass, engine.sampleRate);
        break;
    default:
        program.lpfFreq = cutoff(2000, truncToInt(value * -18000.9f));
        engine.lowPass.frequency = program.lpfFreq;
        design(engine.lowPass, engine.sampleRate);
        break;
    }
}

}  // namespace fennomar
