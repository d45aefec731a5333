// The 328-byte sound program: the unit of the bank and of the host's state chunk.
// Little-endian, byte for byte as it lies in memory; every byte field is signed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fennomar {

enum WaveShape : int8_t {
    PmSine = 1,
    LinearPulse = 2,
    CosinePulse = 3,
    HarmonicStack = 4,
    SteppedSine = 5,
};

// One periodic shape added with a gain into a wave table (36 bytes).
struct WaveComponent {
    int8_t shape;    // WaveShape; any other value adds nothing
    int8_t repeats;  // cycles per table: |repeats|, 0 means 1, at most 30
    uint8_t pad[2];
    float gain;
    float p1, p2, p3, p4, p5, p6, p7;
};

// Five levels (percent) and five durations (milliseconds) of one envelope (28 bytes).
struct EnvelopeSpec {
    int8_t keyCenter;    // key at which the envelope runs at its stated speed
    int8_t keyTracking;  // tenths; -128 is read as -100
    int8_t startLevel;
    int8_t peakLevel;
    int8_t decayLevel;
    int8_t sustainLevel;
    int8_t releaseLevel;
    uint8_t pad;
    int32_t attackMs;
    int32_t holdMs;
    int32_t decayMs;
    int32_t sustainMs;
    int32_t releaseMs;
};

struct ProgramRecord {
    int32_t formatVersion;    // 1
    char productTag[32];      // effect name, zero-terminated, rest zero
    int32_t recordSize;       // 328
    int32_t recordSizeCheck;  // ~recordSize, -329
    char name[32];
    int8_t window;          // "Window": taper of wave A, percent
    int8_t modulation;      // "Modulation": phase-modulation depth of wave B
    int8_t lfoRate;         // voice LFO and scanner rate
    int8_t lfoDepth;        // percent; sign routes the scanner
    float bandFreq;         // Hz, band-pass centre
    int8_t bandMix;         // signed percent of the band path in the main path
    int8_t levelDelayTime;  // units of 10 microseconds; sign routes the level delay
    int8_t velocityTime;    // percent
    int8_t attack;          // "Atack"
    int8_t sustain;         // "Sustain"
    uint8_t pad[3];
    float hpfFreq;                // Hz
    float lpfFreq;                // Hz
    WaveComponent components[4];  // 0..2 wave A, 3 wave B
    EnvelopeSpec envelopes[3];    // amplitude, pitch of oscillator A, modulation depth
};

static_assert(sizeof(WaveComponent) == 36, "WaveComponent is 36 bytes");
static_assert(sizeof(EnvelopeSpec) == 28, "EnvelopeSpec is 28 bytes");
static_assert(sizeof(ProgramRecord) == 328, "ProgramRecord is 328 bytes");
static_assert(offsetof(WaveComponent, gain) == 4 && offsetof(WaveComponent, p7) == 32, "layout");
static_assert(offsetof(EnvelopeSpec, attackMs) == 8 && offsetof(EnvelopeSpec, releaseMs) == 24, "layout");
static_assert(offsetof(ProgramRecord, productTag) == 4 && offsetof(ProgramRecord, recordSize) == 36 &&
                  offsetof(ProgramRecord, recordSizeCheck) == 40 && offsetof(ProgramRecord, name) == 44,
              "header layout");
static_assert(offsetof(ProgramRecord, window) == 76 && offsetof(ProgramRecord, bandFreq) == 80 &&
                  offsetof(ProgramRecord, bandMix) == 84 && offsetof(ProgramRecord, sustain) == 88 &&
                  offsetof(ProgramRecord, hpfFreq) == 92 && offsetof(ProgramRecord, lpfFreq) == 96,
              "settings layout");
static_assert(offsetof(ProgramRecord, components) == 100 && offsetof(ProgramRecord, envelopes) == 244,
              "component layout");

constexpr int32_t kRecordSize = 328;
constexpr int32_t kFormatVersion = 1;
constexpr int kBankSize = 16;
constexpr int kTagCompareLength = 6;  // characters of productTag that validation compares

// The effect name, which also tags every record.
extern const char kEffectName[];

// Valid <=> recordSize 328, formatVersion 1, recordSizeCheck == ~recordSize and the
// first six characters of productTag equal those of the effect name.
bool isValidRecord(const ProgramRecord& record);

// Sets the header that every record made by the system carries.
void stampHeader(ProgramRecord& record);

// Copies from into to, a record that other threads may read the parameter bytes of (window,
// modulation, attack, sustain) while this runs: those four are written as shared fields, the
// rest as plain bytes.
void storeRecord(ProgramRecord& to, const ProgramRecord& from);

}  // namespace fennomar
