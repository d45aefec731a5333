// The library's descriptor: instantiation with the host's rate and URID map, activation as resume and suspend, and the
// state interface as extension data.
#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>

#include "lv2/features.h"
#include "lv2/lv2_adapter.h"
#include "lv2/lv2_instance.h"
#include "lv2/ports.h"
#include "plugin/port_units.h"

namespace fennomar {

namespace {

// Returns null before anything is allocated when the host offers no usable URID map, since the
// events and the state are recognised by mapped numbers.
LV2_Handle instantiate(const LV2_Descriptor* /*descriptor*/, double rate, const char* /*bundlePath*/,
                       const LV2_Feature* const* features) {
    try {
        const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
        if (map == nullptr || map->map == nullptr) return nullptr;
        auto* self = new (std::nothrow) Lv2Instance;
        if (self == nullptr) return nullptr;
        // Mapped once here, so that run, save and restore compare and store plain integers and
        // never call the host's map themselves.
        self->midiEventType = map->map(map->handle, LV2_MIDI__MidiEvent);
        self->bankKey = map->map(map->handle, kLv2BankKey);
        self->programKey = map->map(map->handle, kLv2ProgramKey);
        self->portsKey = map->map(map->handle, kLv2PortsKey);
        self->chunkType = map->map(map->handle, LV2_ATOM__Chunk);
        self->intType = map->map(map->handle, LV2_ATOM__Int);

        initPlugin(self->core, kFirstSampleRate, kSubBlockFrames);
        setPluginSampleRate(self->core, static_cast<float>(rate));
        // The ports start at the description's defaults: the first program's settings.
        for (int32_t i = 0; i < kParamCount; ++i) self->seen[i] = static_cast<float>(portDefault(i));
        // The Program port's slot comes after the parameters. A port still at 0 equals it and
        // queues nothing in the first run, while one already at 3 differs and is applied.
        self->seen[kParamCount] = 0.0f;
        return self;
    } catch (...) {
        // The caller is a C interface, so an exception ends here as a failed instantiation.
        return nullptr;
    }
}

void activate(LV2_Handle handle) { resumePlugin(static_cast<Lv2Instance*>(handle)->core); }

void deactivate(LV2_Handle handle) { suspendPlugin(static_cast<Lv2Instance*>(handle)->core); }

// The core is released before the instance that holds it is deleted; the handle is invalid
// afterwards.
void cleanup(LV2_Handle handle) {
    auto* self = static_cast<Lv2Instance*>(handle);
    releasePlugin(self->core);
    delete self;
}

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &kLv2StateInterface;
    return nullptr;
}

// The order is that of LV2_Descriptor's fields. Activate, deactivate and cleanup share one
// signature, so the compiler would not notice if they were swapped.
const LV2_Descriptor kDescriptor = {
    kLv2Uri, instantiate, lv2ConnectPort, activate, lv2Run, deactivate, cleanup, extensionData,
};

}  // namespace

}  // namespace fennomar

// Hosts count index up from 0 until they get null, so the null at 1 ends the list.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &fennomar::kDescriptor : nullptr;
}
