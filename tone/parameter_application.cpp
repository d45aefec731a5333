// The six automatable parameters: normalised value (0 .. 1, not checked) to engine unit.
// Planned outside the engine exclusion; the commit runs under it. Allocates nothing, so a
// host may automate from its audio thread between blocks.
#include "tone/parameter_application.h"

#include <utility>

#include "dsp/numeric.h"
#include "dsp/shared_field.h"
#include "dsp/table_read.h"
#include "tone/wave_builder.h"

namespace fennomar {

namespace {

// float(offset - x) taken without overflow, for the filter cutoffs (Hz).
float cutoff(int32_t offset, int32_t x) {
    return static_cast<float>(static_cast<int64_t>(offset) - static_cast<int64_t>(x));
}

}  // namespace

bool planParameter(const ToneEngine& engine, uint32_t index, float value, ParameterChange& change) {
    if (index >= static_cast<uint32_t>(kParamCount)) return false;
    change.index = index;
    change.byte = 0;
    change.builtWaveA = false;
    switch (index) {
    case 0: {
        change.byte = lowByte(truncToInt(value * 100.9f));
        const int32_t n = waveEntries(engine, engine.tableLength);
        change.builtWaveA = n > 0 && engine.spareWaveA != nullptr;
        if (change.builtWaveA) {
            buildCarrierWave(*engine.program, change.byte, n, engine.spareWaveA, engine.waveScratch);
            fillPeriodPairs(engine.spareWaveA, n, tablePairs(engine.spareWaveA, engine.waveCapacity));
        }
        break;
    }
    case 1: change.byte = lowByte(truncToInt(value * 100.9f)); break;
    case 2: change.byte = lowByte(wrapSub(-80, truncToInt(value * -180.9f))); break;
    case 3: change.byte = lowByte(wrapSub(-99, truncToInt(value * -199.9f))); break;
    // The cutoffs go into the program as well, so that a chunk carries them and a later
    // application of the program keeps them. The record holds the cutoff asked for; the
    // filter holds it as the design limits it for the rate.
    case 4:
        change.cutoff = cutoff(10, truncToInt(value * -1490.9f));
        change.filter = designCopy(engine.highPass);
        change.filter.frequency = change.cutoff;
        design(change.filter, engine.sampleRate);
        break;
    default:
        change.cutoff = cutoff(2000, truncToInt(value * -18000.9f));
        change.filter = designCopy(engine.lowPass);
        change.filter.frequency = change.cutoff;
        design(change.filter, engine.sampleRate);
        break;
    }
    return true;
}

void commitParameter(ToneEngine& engine, const ParameterChange& change) {
    ProgramRecord& program = *engine.program;
    switch (change.index) {
    case 0:
        writeShared(program.window, change.byte);
        if (change.builtWaveA) std::swap(engine.waveA, engine.spareWaveA);
        break;
    case 1: writeShared(program.modulation, change.byte); break;
    case 2: writeShared(program.attack, change.byte); break;
    case 3: writeShared(program.sustain, change.byte); break;
    case 4:
        program.hpfFreq = change.cutoff;
        commitDesign(engine.highPass, change.filter);
        break;
    case 5:
        program.lpfFreq = change.cutoff;
        commitDesign(engine.lowPass, change.filter);
        break;
    default: break;
    }
}

}  // namespace fennomar
