/*
 * Drives a VST 2.4 plug-in through its C interface. load finds the entry point, calls it with the
 * static callback and keeps the returned effect; after that the typed calls go through dispatch,
 * except parameter access and audio, which use the effect's own function pointers. The plug-in's
 * calls back reach their Plugin through the effect's user field, or through a thread-local pointer
 * while the entry point runs. effect_ doubles as the open state: once close clears it, calls to
 * the plug-in become no-ops that return zero or empty results.
 */
#include "host/vst_host.h"

#include <algorithm>
#include <cstring>

#include "host/library.h"

namespace fennomar::host {

namespace {

using EntryPoint = vst::AEffect* (*)(vst::HostCallback);

// Set only around the entry point call, when no effect carries a user pointer yet. Being per
// thread, it keeps loads on different threads apart.
thread_local Plugin* loadingPlugin = nullptr;

// Must not be zero: queryText recognises an untouched buffer by its lack of a terminator.
constexpr char kPoison = 0x5A;
constexpr int kTextBufferSize = 512;

}  // namespace

AudioBuffers::AudioBuffers(int channels, int frames)
    : frames_(frames), data_(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f)) {
    // These addresses hold only while no channel vector is reallocated, so callers of channel()
    // may change samples but not grow the vector.
    for (auto& channel : data_) pointers_.push_back(channel.data());
}

void AudioBuffers::fill(float value) {
    for (auto& channel : data_) std::fill(channel.begin(), channel.end(), value);
}

intptr_t Plugin::callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Plugin* plugin = effect != nullptr && effect->user != nullptr ? static_cast<Plugin*>(effect->user) : loadingPlugin;
    if (plugin == nullptr) return 0;
    // Recorded before the opcode is looked at, so unanswered calls show up too. No lock is taken:
    // callbacks have to arrive one at a time.
    plugin->callbacks_.push_back({effect != nullptr, opcode, index, value, ptr != nullptr, opt});
    if (opcode == vst::audioMasterVersion) return plugin->versionAnswer_;
    return 0;
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error, intptr_t versionAnswer) {
    std::unique_ptr<Plugin> plugin(new Plugin());
    plugin->path_ = path;
    plugin->versionAnswer_ = versionAnswer;
    plugin->library_ = openLibrary(path, error);
    if (plugin->library_ == nullptr) return nullptr;
    auto entry = reinterpret_cast<EntryPoint>(findSymbol(plugin->library_, "VSTPluginMain"));
    if (entry == nullptr) entry = reinterpret_cast<EntryPoint>(findSymbol(plugin->library_, "main"));
    if (entry == nullptr) {
        error = "no VSTPluginMain or main entry point: not a VST 2.4 plug-in";
        return nullptr;
    }
    // Needed before the call because plug-ins commonly ask for audioMasterVersion inside their
    // entry point.
    loadingPlugin = plugin.get();
    vst::AEffect* effect = entry(&Plugin::callback);
    loadingPlugin = nullptr;
    if (effect == nullptr) {
        error = "the entry point returned no effect";
        return nullptr;
    }
    if (effect->magic != vst::kEffectMagic) {
        error = "the entry point returned a record without the VST magic";
        return nullptr;
    }
    // Stored only after the magic check, so a rejected record is neither written to nor sent
    // effClose by the destructor.
    effect->user = plugin.get();
    plugin->effect_ = effect;
    return plugin;
}

Plugin::~Plugin() {
    // The effect has to go first, as its dispatcher is code inside the library.
    close();
    closeLibrary(library_);
}

void Plugin::close() {
    if (effect_ == nullptr) return;
    vst::AEffect* effect = effect_;
    // Cleared before the call, so a dispatch or close re-entered during effClose finds null and
    // cannot send it twice.
    effect_ = nullptr;
    effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (effect_ == nullptr) return 0;
    // Routed through close so that effect_ is cleared and the destructor does not close the effect
    // again.
    if (opcode == vst::effClose) {
        close();
        return 0;
    }
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

QueriedText Plugin::queryText(int32_t opcode, int32_t index, int limit, intptr_t value) {
    char buffer[kTextBufferSize];
    std::memset(buffer, kPoison, sizeof buffer);
    dispatch(opcode, index, value, buffer);
    QueriedText result;
    const char* end = static_cast<const char*>(std::memchr(buffer, 0, sizeof buffer));
    const size_t length = end != nullptr ? static_cast<size_t>(end - buffer) : sizeof buffer;
    // A plug-in that writes nothing leaves the fill pattern without a terminator: no text.
    if (end != nullptr) result.text.assign(buffer, length);
    // With limit 8, a text of 8 characters ends at buffer[8] and passes; one of 9 fails.
    result.terminatedInLimit = end != nullptr && length <= static_cast<size_t>(limit);
    result.untouchedBeyond = true;
    // For "Gain" the terminator is at 4 and bytes 5 to 511 are checked. Without a terminator
    // length is 512, the loop does not run and the flag stays true.
    for (size_t i = length + 1; i < sizeof buffer; ++i)
        if (buffer[i] != kPoison) result.untouchedBeyond = false;
    return result;
}

std::string Plugin::effectName() { return queryText(vst::effGetEffectName, 0, vst::kMaxEffectNameLen).text; }
std::string Plugin::vendor() { return queryText(vst::effGetVendorString, 0, vst::kMaxVendorStrLen).text; }
std::string Plugin::product() { return queryText(vst::effGetProductString, 0, vst::kMaxProductStrLen).text; }
std::string Plugin::programName() { return queryText(vst::effGetProgramName, 0, vst::kMaxProgNameLen).text; }
std::string Plugin::programNameIndexed(int32_t index) {
    return queryText(vst::effGetProgramNameIndexed, index, vst::kMaxProgNameLen).text;
}
std::string Plugin::paramName(int32_t index) {
    return queryText(vst::effGetParamName, index, vst::kMaxParamStrLen).text;
}
std::string Plugin::paramLabel(int32_t index) {
    return queryText(vst::effGetParamLabel, index, vst::kMaxParamStrLen).text;
}
std::string Plugin::paramDisplay(int32_t index) {
    return queryText(vst::effGetParamDisplay, index, vst::kMaxParamStrLen).text;
}

intptr_t Plugin::canDo(const std::string& capability) {
    // The dispatcher takes a non-const pointer, so the plug-in gets a writable, terminated copy.
    std::vector<char> text(capability.begin(), capability.end());
    text.push_back(0);
    return dispatch(vst::effCanDo, 0, 0, text.data());
}

float Plugin::getParameter(int32_t index) { return effect_ != nullptr ? effect_->getParameter(effect_, index) : 0.0f; }

void Plugin::setParameter(int32_t index, float value) {
    if (effect_ != nullptr) effect_->setParameter(effect_, index, value);
}

void Plugin::start(float rate, int32_t blockSize) {
    dispatch(vst::effOpen);
    // Rate and block size go out before resume, so the plug-in can prepare for them while still
    // suspended.
    setSampleRate(rate);
    setBlockSize(blockSize);
    resume();
}

std::vector<uint8_t> Plugin::getChunk(bool singleProgram) {
    void* data = nullptr;
    const intptr_t size = dispatch(vst::effGetChunk, singleProgram ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copied at once because the memory belongs to the plug-in, which may reuse or free it later.
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t Plugin::setChunk(const void* data, size_t size, bool singleProgram) {
    return dispatch(vst::effSetChunk, singleProgram ? 1 : 0, static_cast<intptr_t>(size), const_cast<void*>(data));
}

intptr_t Plugin::sendMidi(const std::vector<MidiMessage>& messages) {
    std::vector<vst::VstMidiEvent> events(messages.size());
    // At least two pointer slots, as VstEvents itself declares two: one message leaves the second
    // null, three messages get three slots.
    const size_t slots = std::max<size_t>(messages.size(), 2);
    std::vector<unsigned char> list(offsetof(vst::VstEvents, events) + slots * sizeof(vst::VstEvent*), 0);
    auto* header = reinterpret_cast<vst::VstEvents*>(list.data());
    header->numEvents = static_cast<int32_t>(messages.size());
    auto** pointers = reinterpret_cast<vst::VstEvent**>(list.data() + offsetof(vst::VstEvents, events));
    for (size_t i = 0; i < messages.size(); ++i) {
        vst::VstMidiEvent& event = events[i];
        std::memset(&event, 0, sizeof event);
        event.type = vst::kVstMidiType;
        event.byteSize = sizeof event;
        event.deltaFrames = messages[i].frame;
        event.midiData[0] = static_cast<char>(messages[i].status);
        event.midiData[1] = static_cast<char>(messages[i].data1);
        event.midiData[2] = static_cast<char>(messages[i].data2);
        pointers[i] = reinterpret_cast<vst::VstEvent*>(&event);
    }
    // The events and their list die on return, so the plug-in has to copy what it keeps during
    // this call.
    return dispatch(vst::effProcessEvents, 0, 0, header);
}

void Plugin::process(AudioBuffers& outputs, int32_t frames) {
    if (effect_ == nullptr || effect_->processReplacing == nullptr) return;
    const int inputs = std::max(effect_->numInputs, 0);
    // One buffer serves every input and grows only for a longer block; it is not zeroed again in
    // between.
    if (silence_.size() < static_cast<size_t>(std::max(frames, 0))) silence_.assign(static_cast<size_t>(frames), 0.0f);
    // Rebuilt per call since growth may move the buffer; a plug-in without inputs still gets a
    // valid pointer.
    inputPointers_.assign(static_cast<size_t>(std::max(inputs, 1)), silence_.data());
    // outputs must have a channel for each plug-in output and at least frames samples in each;
    // neither is checked here.
    effect_->processReplacing(effect_, inputPointers_.data(), outputs.pointers(), frames);
}

}  // namespace fennomar::host
