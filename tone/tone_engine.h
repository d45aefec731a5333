// All sound state of one plug-in instance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "controls/control_node.h"
#include "dsp/biquad.h"
#include "dsp/level_delay.h"
#include "dsp/scanner.h"
#include "program/program_record.h"
#include "voice/voice.h"

namespace fennomar {

constexpr int kKeyCount = 128;
constexpr int32_t kShaperSize = 512;
// Highest rate the engine builds tables for (Hz); the effect maps anything above it to 0.
constexpr float kMaxSampleRate = 1.0e7f;

// Whether the block chain has settled: every voice free, every filter history and delay
// line entry +0 and the level delay's running sum standing, so that a sub-block of input +0
// changes nothing but the positions, the sweep and the ramps, and gives the same output in
// every frame. Written by the audio thread; a writer of the chain's state clears it (unsettle).
struct SilenceState {
    bool settled;
    bool outputKnown;         // left and right hold a settled frame's output for the pan below
    bool fullWork;            // never settle: every sub-block runs in full (tests compare with it)
    float left, right;        // a settled frame's output
    float panLeft, panRight;  // the pan gains it was rendered with
    int64_t wait;             // frames before the delay lines can have become clear
};

struct ToneEngine {
    int32_t shaperSize;  // entries of shaperTable
    float* shaperTable;  // owned saturation curve
    float shaperDrive;   // saturation input gain, 1.0
    Voice voices[kVoiceCount];
    Biquad highPass;
    Biquad lowPass;
    Biquad bandPass;
    Scanner scanner;
    LevelDelay levelDelay;
    // Owned: the level delay's second block, which the audio thread does not read; a program
    // change clears it and it changes places with levelDelay.buffer. Both hold
    // levelDelayCapacity entries, the longest delay of any program at the rate, allocated with
    // the rate's set-up (both or neither), so that a program change allocates nothing.
    float* levelDelaySpare;
    int32_t levelDelayCapacity;
    ProgramRecord* program;  // the current program, always an entry of bank
    ProgramRecord bank[kBankSize];
    float sampleRate;  // Hz the tables were built for
    float volume, volumeTarget, volumeStep;
    float bend, bendTarget, bendStep;
    // waveA, waveB, their spares and sineTable each hold waveCapacity entries and then the
    // renderer's interpolation pairs of those entries (tablePairs), made with them; fadeTable
    // holds fadeCapacity entries and then the pairs of its first fadeCapacity - 1 (curvePairs).
    float* waveA;  // owned: carrier
    float* waveB;  // owned: modulator
    // Owned: where a writer builds the next wave A and B outside the engine exclusion; under
    // it they change places with waveA and waveB. Present exactly when waveA and waveB are.
    float* spareWaveA;
    float* spareWaveB;
    float* waveScratch;  // owned, waveScratchEntries(N) entries: the wave builder's working array
    float* sineTable;    // owned: LFO sine
    // Every entry and step of sineTable's pairs within -1000 .. 1000 (a sine's are within 2),
    // made with the table: the bound on the LFO's swing that the voices' steady pass needs.
    bool sineBounded;
    float* fadeTable;            // owned: envelope segment curve
    float phaseStep[kKeyCount];  // table entries per sample, per key
    LfoState lfo[kVoiceCount];
    int32_t tableLength;                        // N
    int32_t fadeLength;                         // F
    int32_t waveCapacity;                       // entries of waveA, waveB and sineTable (before their steps)
    int32_t fadeCapacity;                       // entries of fadeTable (before its steps)
    ControlNode controlStorage[kControlCount];  // the editor's layout lives here
    SilenceState silence;
};

// What a writer of the chain's state (filters, delay lines, program, rate) does under the
// engine exclusion: the next sub-block runs in full and the chain settles anew.
inline void unsettle(ToneEngine& engine) {
    engine.silence.settled = false;
    engine.silence.outputKnown = false;
    engine.silence.wait = 0;
}

// The 128 equal-tempered key frequencies, key 69 at 440 Hz (filled by construction).
// Filled once per process: every construction would write the same values, and writing them
// again while another instance reads them on another thread would be a data race.
extern float noteFrequency[kKeyCount];
void fillNoteFrequency();

// A table of capacity entries is followed by its interpolation pairs: for each entry j the
// entry and its step, (T[j], T[next] - T[j]), side by side so that one 64-bit read fetches
// both. They begin at an even offset, so no pair straddles a cache line.
inline int32_t pairsOffset(int32_t capacity) { return capacity + (capacity & 1); }
// Floats to allocate for such a table: its entries and a pair for each.
inline size_t tableFloats(int32_t capacity) {
    return capacity > 0 ? static_cast<size_t>(pairsOffset(capacity)) + 2 * static_cast<size_t>(capacity) : 0;
}

// Where the interpolation pairs of a wave, sine or fade table with capacity entries begin.
inline const float* tablePairs(const float* table, int32_t capacity) { return table + pairsOffset(capacity); }
inline float* tablePairs(float* table, int32_t capacity) { return table + pairsOffset(capacity); }

// Where the fade table's pairs begin.
inline const float* curvePairs(const ToneEngine& engine) { return tablePairs(engine.fadeTable, engine.fadeCapacity); }

// Construction of the engine object's members (no tables yet).
void constructEngine(ToneEngine& engine);

// Releases every owned table and buffer.
void destroyEngine(ToneEngine& engine);

}  // namespace fennomar

namespace fennomar {

// The engine part of the instrument's initialisation, after the bank is filled: first
// program current, tables absent, key frequencies, voice storage, filter types, scanner and
// level-delay defaults, saturation table. sampleRate is the instrument's rate (Hz).
void completeEngineInit(ToneEngine& engine, float sampleRate);

// The rate the sample-rate setup builds for: sampleRate when it lies in 0 < r <= kMaxSampleRate,
// otherwise 0 (negative, NaN, infinite and absurdly large rates behave as rate 0).
float usableSampleRate(float sampleRate);

// Entries of waveA and waveB that a builder may fill for a table length of n: n, limited to
// the entries allocated (0 for a negative n).
int32_t waveEntries(const ToneEngine& engine, int32_t n);

}  // namespace fennomar
