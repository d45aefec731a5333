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

// Program application's rebuild for a program's levelDelayTime (units of 10 microseconds) at
// sampleRate (Hz): levelFraction, length, and a fresh cleared buffer when the length is not 0.
// A length of 0 or a failed allocation switches the stage off (inverseLength 0). Allocates;
// never called on the audio thread.
void rebuildLevelDelay(LevelDelay& delay, int8_t levelDelayTime, float sampleRate);

// Delays count samples of buffer in place. Audio thread.
void process(LevelDelay& delay, float* buffer, int32_t count);

}  // namespace fennomar
