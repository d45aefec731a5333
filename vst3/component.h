// The component and its processor: one object that holds the instrument (a PluginCore), its
// buses, state and the block processing.
#pragma once

#include "plugin/plugin_core.h"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include "vst3/event_intake.h"
#include "vst3/ref_counted.h"

namespace fennomar::vst3 {

// The host's calls end in core_: setupProcessing gives it the sample rate, setActive resumes or
// suspends it, and process feeds it through scratch_ before rendering. The controller has a
// separate core, so its edits arrive here as parameter changes, state or a message.
class Component
    : public RefCounted<Steinberg::Vst::IComponent, Steinberg::Vst::IAudioProcessor, Steinberg::Vst::IConnectionPoint> {
public:
    Component();
    ~Component() override;

    // FUnknown and IPluginBase are answered through the IComponent base, because several bases
    // inherit FUnknown and a direct cast would be ambiguous.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    // Only suspends the core; its release waits for the destructor.
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    // One audio output and one event input. getBusInfo and activateBus rely on these counts to
    // reject other buses.
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    // Checks that the bus exists but ignores state, so a bus is not switched off here.
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    // Catches exceptions, since none may cross the interface to the host, and reports them as
    // kOutOfMemory.
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arrangement) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    // Takes only the sample rate from setup, after refusing anything but 32-bit samples.
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    // An infinite tail asks the host to keep processing after the input has stopped.
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IConnectionPoint: the controller's peer, which sends the record that its editor changed.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    // Accepts kRecordMessage with exactly kRecordSize bytes and answers kResultFalse to other
    // messages.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

private:
    PluginCore core_;
    InputScratch scratch_{};
    // Changed only through connect and disconnect; the component receives from it and sends
    // nothing.
    Steinberg::Vst::IConnectionPoint* peer_ = nullptr;
};

}  // namespace fennomar::vst3
