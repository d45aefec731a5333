// A small VST 3 host: loads a bundle as hosts do (library, module entry, factory, component,
// processor, controller, their connection), drives the processor block by block with note
// events and parameter changes at frame offsets, and moves state between the two halves.
// One plug-in is used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/vst3_host_objects.h"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

namespace fennomar::host::vst3 {

// A note event at a frame of the next block.
struct NoteEvent {
    int32_t frame;
    bool on;
    int16_t channel;
    int16_t pitch;
    float velocity;
};

// A parameter change at a frame of the next block.
struct ParamPoint {
    int32_t frame;
    Steinberg::Vst::ParamID id;
    double value;
};

// The library inside a bundle for this platform: Contents/x86_64-linux/NAME.so or
// Contents/x86_64-win/NAME.vst3, NAME being the bundle's name without ".vst3".
std::string bundleLibrary(const std::string& bundle);

class Vst3Plugin {
public:
    // Loads the bundle and makes both halves of its first audio-module class, initialised,
    // connected (directly, or with proxied through the host's proxies, as some hosts do), the
    // controller given the component's state and the handler. Null and error set when any
    // step fails.
    static std::unique_ptr<Vst3Plugin> load(const std::string& bundle, std::string& error, bool proxied = false);
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    Steinberg::IPluginFactory* factory() const { return factory_; }
    Steinberg::Vst::IComponent* component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
    Steinberg::Vst::IEditController* controller() const { return controller_; }
    const Steinberg::PClassInfo& componentClass() const { return componentClass_; }
    ComponentHandler& handler() { return handler_; }
    HostApplication& application() { return application_; }
    // The proxies that carry what the controller sends to the component, and back (in use
    // when loaded proxied).
    const ConnectionProxy& toComponent() const { return toComponent_; }
    const ConnectionProxy& toController() const { return toController_; }
    // A further interface of the controller (null when it has none); the caller releases it.
    template <class Interface>
    Interface* controllerInterface() const {
        void* object = nullptr;
        return controller_->queryInterface(Interface::iid, &object) == Steinberg::kResultOk
                   ? static_cast<Interface*>(object)
                   : nullptr;
    }

    // setupProcessing (32-bit, realtime), buses on, active, processing: as a host before playing.
    bool start(double rate, int32_t maxBlock);
    void stop();

    // One process call into left and right (frames each) with the given inputs.
    Steinberg::tresult process(float* left, float* right, int32_t frames, const std::vector<NoteEvent>& notes,
                               const std::vector<ParamPoint>& changes);

    // getState of the component; setState, then the controller's setComponentState with the
    // same bytes (as a host restores a session). setState returns the component's answer.
    std::vector<uint8_t> getState();
    Steinberg::tresult setState(const std::vector<uint8_t>& bytes);

private:
    Vst3Plugin() = default;

    void* library_ = nullptr;
    Steinberg::IPluginFactory* factory_ = nullptr;
    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    Steinberg::Vst::IEditController* controller_ = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint_ = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint_ = nullptr;
    Steinberg::PClassInfo componentClass_{};
    HostApplication application_;
    ComponentHandler handler_;
    ConnectionProxy toComponent_;
    ConnectionProxy toController_;
    bool proxied_ = false;
    EventList events_;
    ParameterChanges changes_;
    bool active_ = false;
};

}  // namespace fennomar::host::vst3
