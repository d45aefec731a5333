// The rate-dependent part of the tone engine.
#pragma once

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
    float* released[7];  // what the commit replaced
};

// Builds the per-key phase steps, the wave, sine, scratch and fade tables for sampleRate (Hz;
// anything outside 0 < r <= kMaxSampleRate counts as 0). Reads only the engine's constants.
// Allocates: never on the audio thread.
void planSampleRate(float sampleRate, RateSetup& setup);

// Makes setup current: the tables, their lengths and capacities, the phase steps, the voices'
// time base and the stage curve of every sounding envelope. Under the engine exclusion:
// pointer swaps and a copy of some hundred bytes. The caller re-applies the current program.
void commitSampleRate(ToneEngine& engine, RateSetup& setup);

// Frees what the commit replaced, or a setup that was never committed.
void releaseSampleRate(RateSetup& setup);

// Whether the engine's rate-dependent tables are all built for sampleRate (Hz, a usable
// rate): a setup for it would change nothing.
bool preparedFor(const ToneEngine& engine, float sampleRate);

}  // namespace fennomar
