// Everything the tone engine derives from a program.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/level_delay.h"
#include "dsp/scanner.h"
#include "tone/tone_engine.h"

namespace fennomar {

// Where a program is built, all of it prepared before: wave tables of capacity entries that
// the audio thread is not reading and the builder's scratch (waveScratchEntries(capacity)
// entries, or absent), the scanner's line, and the level delay's spare block.
struct ProgramStorage {
    float* waveA;
    float* waveB;
    float* scratch;
    int32_t capacity;
    ScannerLine scannerLine;
    LevelDelayStorage levelDelay;
};

// The engine's own storage: the spare wave tables and scratch, which change places with the
// sounding waves when a build is committed, the scanner's line and the level delay's spare.
ProgramStorage spareStorage(const ToneEngine& engine);

// Everything program application derives from a record: planned by a writer outside the
// engine exclusion, made current by commitProgram under it.
struct ProgramBuild {
    ProgramRecord* program;  // the bank entry that becomes current
    bool builtWaveA;         // wave A was drawn into the storage's waveA
    bool builtWaveB;
    Biquad highPass;  // designed copies (design fields only)
    Biquad lowPass;
    Biquad bandPass;
    ScannerSetup scanner;
    LevelDelaySetup levelDelay;
};

// Derives waves, filters, scanner and level delay from record at sampleRate, with waves of
// trunc(sampleRate x 0.01) entries (at most the storage's capacity) drawn into storage.
// program names the bank entry that becomes current. Reads of the engine only fields that the
// audio thread does not write, and writes only storage that it does not read. Allocates
// nothing and makes no system call: the audio thread may select a program.
void planProgram(const ToneEngine& engine, const ProgramRecord& record, ProgramRecord* program, float sampleRate,
                 const ProgramStorage& storage, ProgramBuild& build);

// Makes build current: the program pointer, the waves (they change places with the spare
// tables), the three filters' designs, the scanner and the level delay (its cleared spare
// changes places with its buffer). Under the engine exclusion: pointer swaps and a copy of
// some hundred bytes. A build that is never committed needs no release.
void commitProgram(ToneEngine& engine, ProgramBuild& build);

}  // namespace fennomar
