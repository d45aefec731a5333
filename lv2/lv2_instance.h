// One LV2 instance of the instrument: the shared plug-in core and what the adapter keeps of
// the host's ports and features. The UI reaches core through the host's instance access.
#pragma once

#include <lv2/atom/atom.h>

#include <atomic>
#include <cstdint>

#include "plugin/plugin_core.h"

namespace fennomar {

constexpr int32_t kSeenCount = kParamCount + 1;  // the six parameter ports and the Program port

struct Lv2Instance {
    PluginCore core;
    // The ports as the host connected them (null until it does).
    const LV2_Atom_Sequence* midiIn = nullptr;
    float* outputs[2] = {nullptr, nullptr};
    const float* params[kParamCount] = {};
    const float* program = nullptr;
    // The control values that run last handed to the core (or took over as they were): a port
    // is applied only when its value differs from these. Parameters 0..5, then the Program.
    // Written by run; a state save (which may come while run plays) reads them.
    std::atomic<float> seen[kSeenCount];
    // A state restore leaves here what the next run takes as seen values: those saved with the
    // state, or with followPorts, the ports' values as they are (a state saved elsewhere).
    // Atomic: a restore on another thread may write them while run takes the last ones.
    std::atomic<float> restoredSeen[kSeenCount];
    std::atomic<uint8_t> seenRestored{0};
    std::atomic<bool> followPorts{false};
    // URIDs from the host's map.
    uint32_t midiEventType = 0;
    uint32_t bankKey = 0;
    uint32_t programKey = 0;
    uint32_t portsKey = 0;
    uint32_t chunkType = 0;
    uint32_t intType = 0;  // run takes any frame count, whatever block lengths the host offers
};

}  // namespace fennomar
