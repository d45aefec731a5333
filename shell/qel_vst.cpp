// Construction, destruction and the description the host reads.
#include "shell/qel_vst.h"

#include <cstring>
#include <new>

#include "shell/editor_factory.h"
#include "shell/text_copy.h"
#include "tone/sample_rate_setup.h"
#include "tone/tone_engine.h"

namespace fennomar {

qelVst::qelVst(vst::HostCallback host) : vst::AudioEffectX(host, 0, 0) {
    initQueue(eventQueue);
    cachedParam = -1;
    engineReady = 0;
    busy.audioBusy = 0;
    busy.editorBusy = 0;
    suspended = 1;

    setInstrumentDefaults(instrument, sampleRate, blockSize, processModulePath());
    instrument.busy = &busy;

    initInstrument(instrument);

    if (instrument.numInputs > 16) instrument.numInputs = 16;
    if (instrument.numOutputs > 16) instrument.numOutputs = 16;
    cEffect.numInputs = instrument.numInputs;
    cEffect.numOutputs = instrument.numOutputs;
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
    numPrograms = cEffect.numPrograms = instrument.numPrograms;
    numParams = cEffect.numParams = instrument.numParams;

    for (std::atomic<float>& value : instrument.paramValues) value = 0.0f;

    if ((instrument.featureFlags & kHasEditorFeature) != 0) createEditor(*this);
    engineReady = 1;
}

qelVst::~qelVst() {
    stopEditor(*this);
    suspended = 1;
    releaseInstrument(instrument);
    releaseQueue(eventQueue);
}

void qelVst::suspend() { suspended = 1; }

void qelVst::resume() {
    // Normally a no-op: the queue was prepared at construction.
    prepareQueue(eventQueue);
    suspended = 0;
}

void qelVst::setSampleRate(float newRate) {
    // A negative or non-finite rate is taken as 0. Hosts may set the rate while the audio
    // thread runs: the tables are built outside the exclusion and only made current under it
    // (setupSampleRate), which also stores the rate in the Instrument. A host that sends the
    // rate the engine already has (hosts do on every start of playback) changes nothing.
    const float rate = (newRate == newRate && newRate > 0.0f && newRate <= kMaxSampleRate) ? newRate : 0.0f;
    Writing writing(instrument);
    if (instrument.engine != nullptr && !preparedFor(*instrument.engine, rate)) setupSampleRate(instrument, rate);
    sampleRate = rate;
}

bool qelVst::getEffectName(char* name) {
    copyText(name, instrument.nameTable[kNameEntry], vst::kMaxEffectNameLen);
    return true;
}

bool qelVst::getVendorString(char* text) {
    copyText(text, instrument.nameTable[kVendorEntry], instrument.vendorLength);
    return true;
}

bool qelVst::getProductString(char* text) {
    copyText(text, instrument.nameTable[kProductEntry], instrument.productLength);
    return true;
}

int32_t qelVst::getVendorVersion() { return instrument.version; }

int32_t qelVst::canDo(char* text) {
    if ((instrument.featureFlags & kReceivesVstEvents) != 0 && std::strcmp(text, "receiveVstEvents") == 0) return 1;
    if ((instrument.featureFlags & kReceivesVstMidiEvent) != 0 && std::strcmp(text, "receiveVstMidiEvent") == 0)
        return 1;
    return -1;
}

}  // namespace fennomar
