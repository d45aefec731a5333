/*
 * Resets one channel's controller record in place to neutral values.
 */
#include "engine/channel_state.h"

#include <cstring>

namespace fennomar {

void initChannelState(ChannelState& channel) {
    std::memset(channel.keyVelocity, 0, sizeof channel.keyVelocity);
    // The volume ramp targets ccExpression x ccVolume, so both start at 1.0.
    channel.ccVolume = 1.0f;
    channel.ccExpression = 1.0f;
    channel.panLeft = 1.0f;
    channel.panRight = 1.0f;
    channel.bendFactor = 1.0f;
    // 2.0 doubles the frequency: one octave up.
    channel.bendRatio = 2.0f;
    channel.rpnLsb = 0;
    channel.rpnMsb = 0;
}

}  // namespace fennomar
