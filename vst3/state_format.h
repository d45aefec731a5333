// The component's state as bytes. getState writes the VST 2.4 form's own state inside the
// 'VstW' wrapper that hosts pass when this plug-in replaces the VST 2.4 one: an .fxb bank
// chunk ('FBCh', version 2, which names the current program). setState takes that, the
// program form ('FPCh', one program into the current slot), a version-1 bank (the current
// program stays) and the same blocks without the wrapper. Every header field is big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <pluginterfaces/base/ibstream.h>

#include "plugin/plugin_core.h"

namespace fennomar::vst3 {

// What a state image holds, pointing into the bytes it was read from.
struct StateImage {
    bool bank;               // 'FBCh' (true) or 'FPCh'
    int32_t currentProgram;  // version-2 banks: the program to make current; -1 otherwise
    const uint8_t* chunk;    // the plug-in chunk: records as restoreState takes them
    int32_t chunkSize;
};

// The bank and the current program of core, wrapped.
std::vector<uint8_t> encodeState(PluginCore& core);

// Reads an image; false for anything but a complete image of this plug-in (magic, version,
// unique id, lengths within size).
bool decodeState(const uint8_t* data, size_t size, int32_t uniqueId, StateImage& image);

// Selects the image's program (version-2 banks), then restores its chunk. False (and nothing
// changed) when the chunk is refused.
bool applyState(PluginCore& core, const StateImage& image);

// A host's state stream read whole, decoded and applied to core, as the component's setState
// and the controller's setComponentState take it. Never throws.
Steinberg::tresult loadState(PluginCore& core, Steinberg::IBStream* stream);

}  // namespace fennomar::vst3
