// What the factory and both objects say of the plug-in: read once from the instrument's own
// description.
#pragma once

#include <cstdint>

#include <pluginterfaces/base/funknown.h>

namespace fennomar::vst3 {

struct Identity {
    int32_t uniqueId;  // the VST 2.4 unique id
    int32_t version;   // the vendor version
    char effectName[64];
    char vendor[64];
    Steinberg::TUID componentId;
    Steinberg::TUID controllerId;
};

// Filled on the first call (thread-safe), from a description-only instrument.
const Identity& pluginIdentity();

}  // namespace fennomar::vst3
