// The very short delay whose read point follows the mean level of what it holds.
#pragma once

#include <cstdint>

namespace fennomar {

struct LevelDelay {
    float* buffer;        // owned, length entries
    float levelSum;       // running sum of |buffer[i]|
    float inverseLength;  // 1/length; 0 switches the stage off
    int32_t length;       // entries
    int32_t position;     // write position
    float levelFraction;  // |levelDelayTime| / 100, milliseconds
    float mix;            // wet share, 1.0
};

// What the rebuild computes: planned by a writer outside the engine exclusion (it allocates
// and clears the new buffer), made current by applyLevelDelaySetup under it.
struct LevelDelaySetup {
    float levelFraction;
    int32_t length;
    float inverseLength;
    bool replaceBuffer;  // a new buffer (null when it could not be allocated), position and sum 0
    float* buffer;
    float* released;  // the buffer that applyLevelDelaySetup replaced, for releaseLevelDelaySetup
};

// Program application's rebuild for a program's levelDelayTime (units of 10 microseconds) at
// sampleRate (Hz): levelFraction, length, and a fresh cleared buffer when the length is not 0.
// A length of 0 or a failed allocation switches the stage off (inverseLength 0). Allocates;
// never called on the audio thread.
void planLevelDelay(int8_t levelDelayTime, float sampleRate, LevelDelaySetup& setup);

// Makes setup current: a few scalars and a pointer swap, under the engine exclusion. With a
// length of 0 the old buffer stays allocated and untouched.
void applyLevelDelaySetup(LevelDelay& delay, LevelDelaySetup& setup);

// Frees the buffer that the setup replaced (after the exclusion).
void releaseLevelDelaySetup(LevelDelaySetup& setup);

// planLevelDelay, applyLevelDelaySetup and releaseLevelDelaySetup in one.
void rebuildLevelDelay(LevelDelay& delay, int8_t levelDelayTime, float sampleRate);

// Delays count samples of buffer in place. Audio thread.
void process(LevelDelay& delay, float* buffer, int32_t count);

}  // namespace fennomar
