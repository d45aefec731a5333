// Construction, destruction, the rate and the description the host reads.
#include "shell/qel_vst.h"

#include <cstring>

#include "plugin/text_copy.h"
#include "shell/editor_factory.h"

namespace fennomar {

// The base starts with 0 programs and 0 parameters; the real counts are copied from
// core.instrument, which is read only after initPlugin has run.
qelVst::qelVst(vst::HostCallback host) : vst::AudioEffectX(host, 0, 0) {
    cachedParam = -1;
    initPlugin(core, sampleRate, blockSize);
    const Instrument& instrument = core.instrument;
    cEffect.numInputs = instrument.numInputs;
    cEffect.numOutputs = instrument.numOutputs;
    // Both outcomes are written, so the flag never depends on what the base constructor left
    // there.
    if (instrument.isSynth != 0)
        cEffect.flags |= vst::effFlagsIsSynth;
    else
        cEffect.flags &= ~vst::effFlagsIsSynth;
    if (instrument.usesChunks != 0)
        cEffect.flags |= vst::effFlagsProgramChunks;
    else
        cEffect.flags &= ~vst::effFlagsProgramChunks;
    cEffect.flags |= vst::effFlagsCanReplacing;
    cEffect.uniqueID = instrument.uniqueId;
    // Each count is held twice, in the base's member and in cEffect, and both must be set
    // together.
    numPrograms = cEffect.numPrograms = instrument.numPrograms;
    numParams = cEffect.numParams = instrument.numParams;

    // Comes last so that createEditor receives an effect whose core, counts and flags are already
    // set.
    if ((instrument.featureFlags & kHasEditorFeature) != 0) createEditor(*this);
}

qelVst::~qelVst() {
    // The editor is stopped while the core still exists; releasing the core first would leave it
    // working on a released instrument.
    stopEditor(*this);
    releasePlugin(core);
}

void qelVst::suspend() { suspendPlugin(core); }

void qelVst::resume() { resumePlugin(core); }

// The member takes the rate that the core returns, not the one requested, so the two agree even if
// they differ from newRate.
void qelVst::setSampleRate(float newRate) { sampleRate = setPluginSampleRate(core, newRate); }

bool qelVst::getEffectName(char* name) {
    copyText(name, core.instrument.nameTable[kNameEntry], vst::kMaxEffectNameLen);
    return true;
}

bool qelVst::getVendorString(char* text) {
    copyText(text, core.instrument.nameTable[kVendorEntry], core.instrument.vendorLength);
    return true;
}

bool qelVst::getProductString(char* text) {
    copyText(text, core.instrument.nameTable[kProductEntry], core.instrument.productLength);
    return true;
}

int32_t qelVst::getVendorVersion() { return core.instrument.version; }

// A 1 needs both the feature bit and an exact, case-sensitive match. With only kReceivesVstEvents
// set, "receiveVstMidiEvent" falls through to -1, as does any other text.
int32_t qelVst::canDo(char* text) {
    const uint32_t features = core.instrument.featureFlags;
    if ((features & kReceivesVstEvents) != 0 && std::strcmp(text, "receiveVstEvents") == 0) return 1;
    if ((features & kReceivesVstMidiEvent) != 0 && std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
    return -1;
}

}  // namespace fennomar
