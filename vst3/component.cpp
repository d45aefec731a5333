// The component: buses, activation, state, and the block processing handed to the shared
// block driver.
#include "vst3/component.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "vst3/identity.h"
#include "vst3/message.h"
#include "vst3/state_format.h"
#include "vst3/stream_io.h"
#include "vst3/text16.h"

namespace fennomar::vst3 {

using namespace Steinberg;

Component::Component() {
    initPlugin(core_, kFirstSampleRate, kSubBlockFrames);
    initScratch(scratch_);
}

Component::~Component() {
    releaseScratch(scratch_);
    releasePlugin(core_);
}

tresult PLUGIN_API Component::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    if (offerInterface<FUnknown, Vst::IComponent>(this, iid, object) ||
        offerInterface<IPluginBase, Vst::IComponent>(this, iid, object) ||
        offerInterface<Vst::IComponent>(this, iid, object) || offerInterface<Vst::IAudioProcessor>(this, iid, object) ||
        offerInterface<Vst::IConnectionPoint>(this, iid, object))
        return kResultOk;
    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Component::initialize(FUnknown* /*context*/) { return kResultOk; }

tresult PLUGIN_API Component::terminate() {
    suspendPlugin(core_);
    return kResultOk;
}

tresult PLUGIN_API Component::getControllerClassId(TUID classId) {
    const Identity& identity = pluginIdentity();
    for (int i = 0; i < 16; ++i) classId[i] = identity.controllerId[i];
    return kResultOk;
}

tresult PLUGIN_API Component::setIoMode(Vst::IoMode /*mode*/) { return kResultOk; }

int32 PLUGIN_API Component::getBusCount(Vst::MediaType type, Vst::BusDirection dir) {
    if (type == Vst::kAudio && dir == Vst::kOutput) return 1;
    if (type == Vst::kEvent && dir == Vst::kInput) return 1;
    return 0;
}

tresult PLUGIN_API Component::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) {
    if (index != 0 || getBusCount(type, dir) == 0) return kInvalidArgument;
    bus.mediaType = type;
    bus.direction = dir;
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    if (type == Vst::kAudio) {
        bus.channelCount = 2;
        copyText16("Output", bus.name, 128);
    } else {
        bus.channelCount = 16;
        copyText16("MIDI In", bus.name, 128);
    }
    return kResultOk;
}

tresult PLUGIN_API Component::getRoutingInfo(Vst::RoutingInfo& /*inInfo*/, Vst::RoutingInfo& /*outInfo*/) {
    return kNotImplemented;
}

tresult PLUGIN_API Component::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool /*state*/) {
    return index == 0 && getBusCount(type, dir) > 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Component::setActive(TBool state) {
    if (state != 0)
        resumePlugin(core_);
    else
        suspendPlugin(core_);
    return kResultOk;
}

tresult PLUGIN_API Component::setState(IBStream* state) { return loadState(core_, state); }

tresult PLUGIN_API Component::getState(IBStream* state) {
    try {
        if (state == nullptr) return kInvalidArgument;
        return writeStream(state, encodeState(core_)) ? kResultOk : kResultFalse;
    } catch (...) {
        return kOutOfMemory;
    }
}

tresult PLUGIN_API Component::setBusArrangements(Vst::SpeakerArrangement* /*inputs*/, int32 numIns,
                                                 Vst::SpeakerArrangement* outputs, int32 numOuts) {
    // One stereo output, no audio input.
    if (numIns == 0 && numOuts == 1 && outputs != nullptr && outputs[0] == Vst::SpeakerArr::kStereo) return kResultTrue;
    return kResultFalse;
}

tresult PLUGIN_API Component::getBusArrangement(Vst::BusDirection dir, int32 index,
                                                Vst::SpeakerArrangement& arrangement) {
    if (dir != Vst::kOutput || index != 0) return kInvalidArgument;
    arrangement = Vst::SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API Component::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == Vst::kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Component::getLatencySamples() { return 0; }

tresult PLUGIN_API Component::setupProcessing(Vst::ProcessSetup& setup) {
    if (setup.symbolicSampleSize != Vst::kSample32) return kResultFalse;
    setPluginSampleRate(core_, static_cast<float>(setup.sampleRate));
    return kResultOk;
}

tresult PLUGIN_API Component::setProcessing(TBool /*state*/) { return kResultOk; }

tresult PLUGIN_API Component::process(Vst::ProcessData& data) {
    // Audio thread: the inputs go into the prepared queue, the block to the shared driver. A
    // block without usable outputs takes no inputs (they would wait for a block that renders);
    // a block of no frames (a host's parameter flush) leaves them for the next block's start.
    const bool renders = data.numSamples > 0;
    Vst::AudioBusBuffers* output = data.numOutputs >= 1 ? data.outputs : nullptr;
    if (renders && (output == nullptr || data.symbolicSampleSize != Vst::kSample32 ||
                    output->channelBuffers32 == nullptr || output->numChannels < 2))
        return kResultFalse;
    takeBlockInput(core_, scratch_, data.inputParameterChanges, data.inputEvents);
    if (!renders) return kResultOk;
    renderPlugin(core_, output->channelBuffers32, output->numChannels, data.numSamples);
    output->silenceFlags = 0;
    return kResultOk;
}

uint32 PLUGIN_API Component::getTailSamples() { return Vst::kInfiniteTail; }

tresult PLUGIN_API Component::connect(Vst::IConnectionPoint* other) { return connectPeer(peer_, other); }

tresult PLUGIN_API Component::disconnect(Vst::IConnectionPoint* other) { return disconnectPeer(peer_, other); }

// The controller's editor changed the current program's record: it is restored as a preset
// of the current program (the host's UI thread), heard from the next block on.
tresult PLUGIN_API Component::notify(Vst::IMessage* message) {
    if (message == nullptr) return kInvalidArgument;
    const FIDString id = message->getMessageID();
    if (id == nullptr || std::strcmp(id, kRecordMessage) != 0) return kResultFalse;
    Vst::IAttributeList* attributes = message->getAttributes();
    const void* record = nullptr;
    uint32 size = 0;
    // One record, no more: a longer block would reach the programs after the current one.
    if (attributes == nullptr || attributes->getBinary(kRecordAttribute, record, size) != kResultOk ||
        size != static_cast<uint32>(kRecordSize))
        return kResultFalse;
    return restoreState(core_, record, kRecordSize, true) > 0 ? kResultOk : kResultFalse;
}

}  // namespace fennomar::vst3
