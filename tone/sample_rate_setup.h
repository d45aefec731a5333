// The rate-dependent part of the tone engine.
#pragma once

#include "tone/program_application.h"
#include "tone/tone_engine.h"

namespace fennomar {

// The rate-dependent tables for one rate, built by a writer outside the engine exclusion into
// fresh storage and made current by commitSampleRate under it. The blocks that the commit
// replaces are kept here until releaseSampleRate frees them, after the exclusion.
struct RateSetup {
    float sampleRate;      // the usable rate, Hz
    int32_t tableEntries;  // N; 0 keeps the wave, sine and scratch tables as they are
    int32_t fadeEntries;   // F; 0 keeps the fade table as it is
    float phaseStep[kKeyCount];
    // New blocks (the wave and sine tables N entries and their N pairs, the scratch
    // waveScratchEntries(N), the fade table F entries and F - 1 pairs), each absent when
    // it could not be allocated. A wave and its spare are had together or not at all.
    float* waveA;
    float* waveB;
    float* spareWaveA;
    float* spareWaveB;
    float* waveScratch;
    float* sineTable;
    bool sineBounded;  // every entry and step of the new sine table within -1000 .. 1000
    float* fadeTable;
    // The storage that program changes at this rate use, so that they allocate nothing: a
    // fresh cleared scanner line when the scanner needs one (scannerLineWanted; null when it
    // could not be allocated), and the level delay's pair of blocks of levelDelayCapacity
    // entries, the longest delay any program asks for (0 keeps the engine's pair).
    bool scannerLineWanted;
    float* scannerLine;
    int32_t scannerLineEntries;
    int32_t levelDelayCapacity;
    float* levelDelayBuffer;
    float* levelDelaySpare;
    float* released[10];  // what the commit replaced
};

// Builds the per-key phase steps, the wave, sine, scratch and fade tables for sampleRate (Hz;
// anything outside 0 < r <= kMaxSampleRate counts as 0), and the storage of the programs'
// delay lines. Reads of the engine only what the writers alone write (the scanner's line and
// prepared rate). Allocates: never on the audio thread.
void planSampleRate(const ToneEngine& engine, float sampleRate, RateSetup& setup);

// Where the current program is planned for the new rate: the tables and blocks that setup
// brings, and the engine's own storage for whatever it keeps.
ProgramStorage rateStorage(const ToneEngine& engine, const RateSetup& setup);

// Makes setup current: the tables, their lengths and capacities, the phase steps, the voices'
// time base, the stage curve of every sounding envelope, and the delay lines' storage (the
// scanner and the level delay are off until the program is committed). Under the engine
// exclusion: pointer swaps and a copy of some hundred bytes. The caller commits the current
// program, planned on rateStorage, within the same exclusion.
void commitSampleRate(ToneEngine& engine, RateSetup& setup);

// Frees what the commit replaced, or a setup that was never committed.
void releaseSampleRate(RateSetup& setup);

// Whether the engine's rate-dependent tables are all built for sampleRate (Hz, a usable
// rate): a setup for it would change nothing.
bool preparedFor(const ToneEngine& engine, float sampleRate);

}  // namespace fennomar
