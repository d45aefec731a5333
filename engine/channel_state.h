// Per-MIDI-channel controller state kept by the block driver.
#pragma once

#include <cstdint>

namespace fennomar {

constexpr int kChannelCount = 16;

struct ChannelState {
    uint8_t keyVelocity[128];  // velocity of each held key; 0 = up
    float ccVolume;            // controller 7 as a fraction
    float ccExpression;        // controller 11 as a fraction
    float panLeft;             // left gain from controller 10
    float panRight;            // right gain from controller 10
    float bendFactor;          // frequency factor of the bend wheel
    float bendRatio;           // factor at full upward bend
    uint8_t rpnLsb;            // last controller 100
    uint8_t rpnMsb;            // last controller 101
};

// Defaults of every channel: gains and factors 1.0, bend ratio 2.0, all keys up.
void initChannelState(ChannelState& channel);

}  // namespace fennomar
