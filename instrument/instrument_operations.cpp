// The instrument's engine operations: each hands the engine the part of the instrument it
// uses (the engine itself, channel 1's state, the rate), and the writers' hand-over of
// parameter changes.
#include <cstring>

#include "engine/block_renderer.h"
#include "engine/note_events.h"
#include "instrument/instrument.h"
#include "tone/parameter_application.h"
#include "tone/program_application.h"
#include "tone/sample_rate_setup.h"

namespace fennomar {

namespace {

// Plans parameter index at value outside the exclusion and commits it under it. Only the
// writer that builds calls this.
void changeParameterNow(Instrument& instrument, uint32_t index, float value) {
    ParameterChange change;
    if (!planParameter(*instrument.engine, index, value, change)) return;
    EngineChange commit(instrument.busy);
    commitParameter(*instrument.engine, change);
}

// Applies every parameter change handed over so far, in index order: the changes are of
// distinct parameters and independent, and of one parameter the latest value stands.
void applyPostedParameters(Instrument& instrument) {
    uint32_t posted = instrument.postedParams.exchange(0);
    for (uint32_t index = 0; posted != 0; ++index, posted >>= 1)
        if ((posted & 1u) != 0) changeParameterNow(instrument, index, instrument.postedValues[index].load());
}

bool tryBeginWriting(Instrument& instrument) { return instrument.busy == nullptr || tryBeginWriting(*instrument.busy); }

void endWritingFlag(Instrument& instrument) {
    if (instrument.busy != nullptr) endWritingFlag(*instrument.busy);
}

// Whoever posts a change tries to become the writer after posting, and a writer looks for
// posted changes after it has let go: so a posted change is never left without a writer that
// applies it.
void applyPostedWhileFree(Instrument& instrument) {
    while (instrument.postedParams.load() != 0 && tryBeginWriting(instrument)) {
        applyPostedParameters(instrument);
        endWritingFlag(instrument);
    }
}

}  // namespace

void beginWriting(Instrument& instrument) {
    while (!tryBeginWriting(instrument)) yieldTimeSlice();
}

void endWriting(Instrument& instrument) {
    if (instrument.engine != nullptr) applyPostedParameters(instrument);
    endWritingFlag(instrument);
    if (instrument.engine != nullptr) applyPostedWhileFree(instrument);
}

void setupSampleRate(Instrument& instrument, float sampleRate) {
    if (instrument.engine == nullptr) return;
    ToneEngine& engine = *instrument.engine;
    RateSetup rate;
    planSampleRate(engine, sampleRate, rate);
    // The current program for the new rate, into the tables and delay storage that the rate
    // brings (or the engine's own, where it keeps them).
    ProgramBuild program;
    planProgram(engine, *engine.program, engine.program, rate.sampleRate, rateStorage(engine, rate), program);
    {
        EngineChange commit(instrument.busy);
        commitSampleRate(engine, rate);
        commitProgram(engine, program);
        instrument.sampleRate = sampleRate;
    }
    releaseSampleRate(rate);
}

void applyProgram(Instrument& instrument, int32_t index) {
    if (instrument.engine == nullptr || index == instrument.currentProgram || index >= kBankSize) return;
    ToneEngine& engine = *instrument.engine;
    ProgramRecord* program = index >= 0 ? &engine.bank[index] : engine.program;
    ProgramBuild build;
    planProgram(engine, *program, program, engine.sampleRate, spareStorage(engine), build);
    EngineChange commit(instrument.busy);
    commitProgram(engine, build);
}

void planCurrentProgram(Instrument& instrument, const ProgramRecord& record, ProgramBuild& build) {
    ToneEngine& engine = *instrument.engine;
    planProgram(engine, record, engine.program, engine.sampleRate, spareStorage(engine), build);
}

ProgramRecord copyCurrentRecord(Instrument& instrument) {
    ProgramRecord copy;
    EngineChange read(instrument.busy);
    std::memcpy(&copy, instrument.engine->program, sizeof copy);
    return copy;
}

void applyParameter(Instrument& instrument, uint32_t index, float value) {
    if (instrument.engine == nullptr || index >= static_cast<uint32_t>(kParamCount)) return;
    instrument.postedValues[index].store(value);
    instrument.postedParams.fetch_or(1u << index);
    applyPostedWhileFree(instrument);
}

int handleMidi(Instrument& instrument, int16_t kind, int16_t value1, int16_t value2) {
    if (instrument.engine == nullptr) return 0;
    return handleMidi(*instrument.engine, instrument.channels[0], instrument.sampleRate, kind, value1, value2);
}

int renderBlock(Instrument& instrument, float* const* outputs, int32_t frames) {
    if (frames <= 0) return 0;
    if (instrument.engine == nullptr) {
        std::memset(outputs[0], 0, static_cast<size_t>(frames) * sizeof(float));
        std::memset(outputs[1], 0, static_cast<size_t>(frames) * sizeof(float));
        return 0;
    }
    return renderBlock(*instrument.engine, instrument.channels[0], outputs, frames);
}

}  // namespace fennomar
