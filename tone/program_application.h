// Everything the tone engine derives from a program.
#pragma once

#include <cstdint>

#include "dsp/biquad.h"
#include "dsp/level_delay.h"
#include "dsp/scanner.h"
#include "tone/tone_engine.h"

namespace fennomar {

// Where a program's waves are built: tables of capacity entries that the audio thread is not
// reading, and the builder's scratch (waveScratchEntries(capacity) entries, or absent).
struct WaveStorage {
    float* waveA;
    float* waveB;
    float* scratch;
    int32_t capacity;
};

// The engine's spare wave tables and scratch, which change places with the sounding waves
// when a build is committed.
WaveStorage spareWaves(const ToneEngine& engine);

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
// audio thread does not write. Allocates (the level delay's buffer, possibly a scanner line).
void planProgram(const ToneEngine& engine, const ProgramRecord& record, ProgramRecord* program, float sampleRate,
                 const WaveStorage& storage, ProgramBuild& build);

// Makes build current: the program pointer, the waves (they change places with the spare
// tables), the three filters' designs, the scanner and the level delay. Under the engine
// exclusion: pointer swaps and a copy of some hundred bytes.
void commitProgram(ToneEngine& engine, ProgramBuild& build);

// Frees what the commit replaced (after the exclusion), or a build that was never committed.
void releaseProgram(ProgramBuild& build);

}  // namespace fennomar
