// One LV2 instance of the instrument: the shared plug-in core and what the adapter keeps of
// the host's ports and features. The UI reaches core through the host's instance access.
#pragma once

#include <lv2/atom/atom.h>

#include <atomic>
#include <cstdint>

#include "plugin/plugin_core.h"

namespace fennomar {

struct Lv2Instance {
    PluginCore core;
    // The ports as the host connected them (null until it does).
    const LV2_Atom_Sequence* midiIn = nullptr;
    float* outputs[2] = {nullptr, nullptr};
    const float* params[kParamCount] = {};
    const float* program = nullptr;
    // The control values that run last handed to the core (or took over as they were): a port
    // is applied only when its value differs from these.
    float seenParams[kParamCount] = {};
    float seenProgram = 0.0f;
    // Set by a state restore: the next run takes the ports' values as they are, so that the
    // restored records are not overwritten by port values saved alongside them.
    std::atomic<uint8_t> portsFollowState{0};
    // URIDs from the host's map.
    uint32_t midiEventType = 0;
    uint32_t bankKey = 0;
    uint32_t programKey = 0;
    uint32_t chunkType = 0;
    uint32_t intType = 0;
    // The host's block lengths from its options (0: not given).
    int32_t maxBlockLength = 0;
    int32_t nominalBlockLength = 0;
};

}  // namespace fennomar
