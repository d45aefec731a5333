/*
 * Brings a VST 3 bundle from a path on disk to a playing plug-in and back down again. load stores
 * each object in the Vst3Plugin as soon as it exists, so an early return leaves the releasing to
 * the destructor. After start, each process call turns plain note and parameter lists into the
 * event and change objects the processor reads. The handler, application and proxies lent to the
 * plug-in are members, so they live until the destructor has let go of both halves.
 */
#include "host/vst3_host.h"

#include <cstring>

#include "host/library.h"

namespace fennomar::host::vst3 {

using namespace Steinberg;

namespace {

using FactoryEntry = IPluginFactory*(PLUGIN_API*)();
using ModuleHook = bool (*)(void*);
using PlainHook = bool (*)();

// A successful queryInterface adds a reference, so the caller owns the result and must release it.
// A null object gives null.
template <class Interface>
Interface* queryFrom(FUnknown* object) {
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &result) != kResultOk) return nullptr;
    return static_cast<Interface*>(result);
}

}  // namespace

// For "/a/Foo.vst3/" the trailing slash goes, base becomes "Foo", and on Linux the result is
// "/a/Foo.vst3/Contents/x86_64-linux/Foo.so". The suffix test is case-sensitive, and a bundle
// named just ".vst3" keeps that name because something must remain before the suffix.
std::string bundleLibrary(const std::string& bundle) {
    std::string name = bundle;
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.size() > 5 && base.substr(base.size() - 5) == ".vst3") base.resize(base.size() - 5);
#ifdef _WIN32
    return name + "\\Contents\\x86_64-win\\" + base + ".vst3";
#else
    return name + "/Contents/x86_64-linux/" + base + ".so";
#endif
}

std::unique_ptr<Vst3Plugin> Vst3Plugin::load(const std::string& bundle, std::string& error, bool proxied) {
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin);
    plugin->library_ = openLibrary(bundleLibrary(bundle), error);
    if (plugin->library_ == nullptr) return nullptr;
#ifdef _WIN32
    auto init = reinterpret_cast<PlainHook>(findSymbol(plugin->library_, "InitDll"));
    // InitDll is optional on Windows, so its absence is no error, whereas the Linux branch insists
    // on ModuleEntry.
    if (init != nullptr && !init()) {
        error = "InitDll failed";
        return nullptr;
    }
#else
    auto entry = reinterpret_cast<ModuleHook>(findSymbol(plugin->library_, "ModuleEntry"));
    if (entry == nullptr || !entry(plugin->library_)) {
        error = "no ModuleEntry, or it failed";
        return nullptr;
    }
#endif
    auto getFactory = reinterpret_cast<FactoryEntry>(findSymbol(plugin->library_, "GetPluginFactory"));
    if (getFactory == nullptr || (plugin->factory_ = getFactory()) == nullptr) {
        error = "no GetPluginFactory, or no factory";
        return nullptr;
    }
    IPluginFactory* factory = plugin->factory_;
    const int32 classes = factory->countClasses();
    bool found = false;
    // The first class of the audio-effect category wins; later ones in the same factory are
    // ignored.
    for (int32 i = 0; i < classes && !found; ++i) {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0) {
            plugin->componentClass_ = info;
            found = true;
        }
    }
    if (!found) {
        error = "no audio module class";
        return nullptr;
    }
    void* object = nullptr;
    if (factory->createInstance(plugin->componentClass_.cid, Vst::IComponent::iid, &object) != kResultOk ||
        object == nullptr) {
        error = "the component cannot be made";
        return nullptr;
    }
    plugin->component_ = static_cast<Vst::IComponent*>(object);
    if (plugin->component_->initialize(static_cast<Vst::IHostApplication*>(&plugin->application_)) != kResultOk) {
        error = "the component's initialize failed";
        return nullptr;
    }
    plugin->processor_ = queryFrom<Vst::IAudioProcessor>(plugin->component_);
    if (plugin->processor_ == nullptr) {
        error = "the component has no processor";
        return nullptr;
    }
    // The controller: the component itself when it is one, otherwise its controller class.
    plugin->controller_ = queryFrom<Vst::IEditController>(plugin->component_);
    // A component that is its own controller skips this whole block: it has been initialised
    // already and needs no connection to itself, so both connection points stay null.
    if (plugin->controller_ == nullptr) {
        TUID controllerId;
        object = nullptr;
        if (plugin->component_->getControllerClassId(controllerId) != kResultOk ||
            factory->createInstance(controllerId, Vst::IEditController::iid, &object) != kResultOk ||
            object == nullptr) {
            error = "the controller cannot be made";
            return nullptr;
        }
        plugin->controller_ = static_cast<Vst::IEditController*>(object);
        if (plugin->controller_->initialize(static_cast<Vst::IHostApplication*>(&plugin->application_)) != kResultOk) {
            error = "the controller's initialize failed";
            return nullptr;
        }
        plugin->componentPoint_ = queryFrom<Vst::IConnectionPoint>(plugin->component_);
        plugin->controllerPoint_ = queryFrom<Vst::IConnectionPoint>(plugin->controller_);
        // The connection is optional: when either half lacks a connection point, load goes on
        // without one.
        if (plugin->componentPoint_ != nullptr && plugin->controllerPoint_ != nullptr) {
            plugin->proxied_ = proxied;
            if (proxied) {
                // Each half is connected to the proxy that leads to the other half. What the
                // component sends goes into toController_, which forwards it to controllerPoint_,
                // and the reverse for toComponent_. The destinations are set first because a half
                // may send a message as soon as it is connected.
                plugin->toComponent_.destination = plugin->componentPoint_;
                plugin->toController_.destination = plugin->controllerPoint_;
                plugin->componentPoint_->connect(&plugin->toController_);
                plugin->controllerPoint_->connect(&plugin->toComponent_);
            } else {
                plugin->componentPoint_->connect(plugin->controllerPoint_);
                plugin->controllerPoint_->connect(plugin->componentPoint_);
            }
        }
    }
    plugin->controller_->setComponentHandler(&plugin->handler_);
    MemoryStream state;
    if (plugin->component_->getState(&state) == kResultOk) {
        // getState leaves the position behind the last byte written; without the rewind the
        // controller would read nothing. A component that refuses getState does not make load
        // fail.
        state.position = 0;
        plugin->controller_->setComponentState(&state);
    }
    return plugin;
}

// Takes things down in roughly the reverse order of load. It also runs on a partly built object
// when load gives up, hence the null test before each step.
Vst3Plugin::~Vst3Plugin() {
    if (active_) stop();
    if (componentPoint_ != nullptr && controllerPoint_ != nullptr) {
        // disconnect must name the same object that connect was given, which is why proxied_ is
        // remembered.
        componentPoint_->disconnect(proxied_ ? &toController_ : controllerPoint_);
        controllerPoint_->disconnect(proxied_ ? &toComponent_ : componentPoint_);
    }
    if (componentPoint_ != nullptr) componentPoint_->release();
    if (controllerPoint_ != nullptr) controllerPoint_->release();
    const bool separate = controller_ != nullptr && componentPoint_ != nullptr;
    if (controller_ != nullptr) {
        // handler_ is a member and goes away with this object, so the controller must drop its
        // pointer to it first.
        controller_->setComponentHandler(nullptr);
        if (separate) controller_->terminate();
        controller_->release();
    }
    if (processor_ != nullptr) processor_->release();
    if (component_ != nullptr) {
        component_->terminate();
        component_->release();
    }
    if (factory_ != nullptr) factory_->release();
    if (library_ != nullptr) {
#ifndef _WIN32
        // The module's exit hook runs after the objects made by the library are released and
        // before its code is unloaded.
        auto exit = reinterpret_cast<PlainHook>(findSymbol(library_, "ModuleExit"));
        if (exit != nullptr) exit();
#else
        auto exit = reinterpret_cast<PlainHook>(findSymbol(library_, "ExitDll"));
        if (exit != nullptr) exit();
#endif
        closeLibrary(library_);
    }
}

// Call it while stopped: VST 3 expects setupProcessing and setBusArrangements on an inactive
// component. Only setupProcessing and setActive decide the result; answers to the bus calls are
// ignored, so a plug-in without an event input can still start.
bool Vst3Plugin::start(double rate, int32_t maxBlock) {
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, rate};
    if (processor_->setupProcessing(setup) != kResultOk) return false;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processor_->setBusArrangements(nullptr, 0, &stereo, 1);
    component_->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    component_->activateBus(Vst::kEvent, Vst::kInput, 0, true);
    if (component_->setActive(true) != kResultOk) return false;
    processor_->setProcessing(true);
    // Set only after setActive succeeded, so the destructor calls stop only for a component that
    // was really activated.
    active_ = true;
    return true;
}

void Vst3Plugin::stop() {
    processor_->setProcessing(false);
    component_->setActive(false);
    active_ = false;
}

// frames must not exceed the maxBlock given to start, and the frame offsets of notes and changes
// count from the start of this block.
tresult Vst3Plugin::process(float* left, float* right, int32_t frames, const std::vector<NoteEvent>& notes,
                            const std::vector<ParamPoint>& changes) {
    events_.events.clear();
    for (const NoteEvent& note : notes) {
        Vst::Event event{};
        event.busIndex = 0;
        event.sampleOffset = note.frame;
        if (note.on) {
            event.type = Vst::Event::kNoteOnEvent;
            // The id -1 means that no note id is given, so a note-off finds its note by channel
            // and pitch. The two event structs order their fields differently, so these lists
            // cannot be swapped.
            event.noteOn = Vst::NoteOnEvent{note.channel, note.pitch, 0.0f, note.velocity, 0, -1};
        } else {
            event.type = Vst::Event::kNoteOffEvent;
            event.noteOff = Vst::NoteOffEvent{note.channel, note.pitch, note.velocity, -1, 0.0f};
        }
        events_.events.push_back(event);
    }
    changes_.clear();
    // Points for one parameter share a queue. Changes for ids 7, 7 and 9 give queue 0 with two
    // points and queue 1 with one. Points keep the order of the list, so the caller should give
    // them by rising frame.
    for (const ParamPoint& point : changes) {
        int32 index = 0;
        Vst::IParamValueQueue* queue = changes_.addParameterData(point.id, index);
        queue->addPoint(point.frame, point.value, index);
    }
    float* channels[2] = {left, right};
    Vst::AudioBusBuffers output;
    output.numChannels = 2;
    output.channelBuffers32 = channels;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputParameterChanges = &changes_;
    data.inputEvents = &events_;
    return processor_->process(data);
}

// An empty result means either that the component refused or that it wrote nothing.
std::vector<uint8_t> Vst3Plugin::getState() {
    MemoryStream stream;
    if (component_->getState(&stream) != kResultOk) return {};
    return stream.bytes;
}

tresult Vst3Plugin::setState(const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    const tresult result = component_->setState(&stream);
    // A second stream, because the component has moved the position of the first. The controller
    // gets the bytes even when the component refused them.
    MemoryStream again(bytes);
    controller_->setComponentState(&again);
    return result;
}

}  // namespace fennomar::host::vst3
