// A VST 2.4 plug-in that is an effect, not an instrument: the renderer must refuse it.
#include <cstring>

#include "vst/aeffect.h"

namespace {

// Exports one static AEffect with callbacks that do nothing, marked as an effect by leaving out
// effFlagsIsSynth, the flag that qelVst sets for an instrument.
intptr_t dispatcher(vst::AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
void process(vst::AEffect*, float**, float**, int32_t) {}
void setParameter(vst::AEffect*, int32_t, float) {}
float getParameter(vst::AEffect*, int32_t) { return 0.0f; }

vst::AEffect effect = [] {
    vst::AEffect e;
    // Zeroes the fields not assigned below, so that the host reads no programs or parameters
    // instead of stray values.
    std::memset(&e, 0, sizeof e);
    e.magic = vst::kEffectMagic;
    e.dispatcher = dispatcher;
    e.process = process;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = vst::effFlagsCanReplacing;
    e.uniqueID = 0x45666678;
    e.processReplacing = process;
    return e;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) vst::AEffect* VSTPluginMain(vst::HostCallback) { return &effect; }
