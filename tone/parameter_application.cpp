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

// The program byte of parameters 0 to 3.
int8_t parameterByte(uint32_t index, float value) {
    switch (index) {
    case 0:
    case 1: return lowByte(truncToInt(value * 100.9f));
    case 2: return lowByte(wrapSub(-80, truncToInt(value * -180.9f)));
    default: return lowByte(wrapSub(-99, truncToInt(value * -199.9f)));
    }
}

// The cutoff asked for by "HPF" (index 4) or "LPF" (Hz).
float parameterCutoff(uint32_t index, float value) {
    return index == 4 ? cutoff(10, truncToInt(value * -1490.9f)) : cutoff(2000, truncToInt(value * -18000.9f));
}

// The copy of the filter of "HPF" or "LPF" designed for the cutoff asked for (Hz).
Biquad designedFilter(const ToneEngine& engine, uint32_t index, float frequency) {
    Biquad filter = designCopy(index == 4 ? engine.highPass : engine.lowPass);
    filter.frequency = frequency;
    design(filter, engine.sampleRate);
    return filter;
}

}  // namespace

int32_t parameterSetting(uint32_t index, float value) {
    if (index >= static_cast<uint32_t>(kParamCount)) return 0;
    return index < 4 ? parameterByte(index, value) : static_cast<int32_t>(parameterCutoff(index, value));
}

bool planParameter(const ToneEngine& engine, uint32_t index, float value, ParameterChange& change) {
    if (index >= static_cast<uint32_t>(kParamCount)) return false;
    change.index = index;
    change.byte = 0;
    change.builtWaveA = false;
    switch (index) {
    case 0: {
        change.byte = parameterByte(index, value);
        const int32_t n = waveEntries(engine, engine.tableLength);
        change.builtWaveA = n > 0 && engine.spareWaveA != nullptr;
        if (change.builtWaveA) {
            buildCarrierWave(*engine.program, change.byte, n, engine.spareWaveA, engine.waveScratch);
            fillPeriodPairs(engine.spareWaveA, n, tablePairs(engine.spareWaveA, engine.waveCapacity));
        }
        break;
    }
    case 1:
    case 2:
    case 3: change.byte = parameterByte(index, value); break;
    // The cutoffs go into the program as well, so that a chunk carries them and a later
    // application of the program keeps them. The record holds the cutoff asked for; the
    // filter holds it as the design limits it for the rate.
    default:
        change.cutoff = parameterCutoff(index, value);
        change.filter = designedFilter(engine, index, change.cutoff);
        break;
    }
    return true;
}

void commitParameter(ToneEngine& engine, const ParameterChange& change) {
    unsettle(engine);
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

int32_t shownParameter(const ToneEngine& engine, uint32_t index, float value) {
    if (index >= static_cast<uint32_t>(kParamCount)) return 0;
    if (index < 4) return parameterByte(index, value);
    return truncToInt(designedFilter(engine, index, parameterCutoff(index, value)).frequency);
}

}  // namespace fennomar
