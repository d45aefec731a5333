// A voice slot and the run-time form of its three envelopes.
#pragma once

#include <cstdint>

namespace fennomar {

constexpr int kVoiceCount = 8;
constexpr int kEnvelopesPerVoice = 3;

enum VoiceState : uint8_t {
    Free = 0,
    Held = 1,
    Released = 2,
};

// One envelope as note-on scales it; times in microseconds.
struct EnvelopeStages {
    float slopeAbove;     // keyTracking * 0.1 / (127 - keyCenter)
    float slopeBelow;     // keyTracking * 0.1 / keyCenter
    float stageLevel[5];  // L0..L4: start, peak, decay, sustain, release levels as fractions
    int32_t stageEnd[4];  // cumulative segment ends t0..t3
    int32_t releaseTime;
    float stageRate[4];  // 1 / segment duration; 1.0 for a zero duration
    float releaseRate;
    const float* curve;   // the engine's fade table
    int32_t curveLength;  // its entries, F
    int8_t keyCenter;
};

struct Voice {
    EnvelopeStages stages[kEnvelopesPerVoice];  // 0 amplitude, 1 pitch of oscillator A, 2 modulation
    float microsPerSample;                      // 1 000 000 / sample rate
    uint8_t state;                              // VoiceState
    int8_t key;
    int8_t velocity;
    int8_t releaseVelocity;
    float levels[kEnvelopesPerVoice];      // current level of each envelope
    float heldLevels[kEnvelopesPerVoice];  // level at the last evaluation while Held
    float phaseA;                          // table entries, 0 .. N
    float phaseB;
    int32_t sampleCount;  // samples since note-on or since the release began
};

struct LfoState {
    float phase;      // table entries into the sine table
    float increment;  // entries per sample
};

}  // namespace fennomar
