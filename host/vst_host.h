// A small VST 2.4 host: loads a plug-in library by path, calls its entry point with a
// recording host callback and wraps the dispatcher in typed calls. Works with any VST 2.4
// plug-in. One Plugin is used from one thread at a time unless a caller says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst/aeffect.h"

namespace fennomar::host {

// One call the plug-in made to the host callback.
struct CallbackRecord {
    bool withEffect;  // the effect pointer was not null
    int32_t opcode;
    int32_t index;
    intptr_t value;
    bool withPointer;
    float opt;
};

// A MIDI message at a frame offset of the next block.
struct MidiMessage {
    int32_t frame;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// A text read from the plug-in into a poisoned buffer.
struct QueriedText {
    std::string text;
    bool terminatedInLimit;  // a terminator within limit + 1 characters
    bool untouchedBeyond;    // nothing written after the terminator
};

// Planar float buffers and the pointer arrays a host passes to processReplacing.
class AudioBuffers {
public:
    AudioBuffers(int channels, int frames);
    int channels() const { return static_cast<int>(data_.size()); }
    int frames() const { return frames_; }
    float** pointers() { return pointers_.data(); }
    std::vector<float>& channel(int c) { return data_[static_cast<size_t>(c)]; }
    const std::vector<float>& channel(int c) const { return data_[static_cast<size_t>(c)]; }
    void fill(float value);

private:
    int frames_;
    std::vector<std::vector<float>> data_;
    std::vector<float*> pointers_;
};

class Plugin {
public:
    // Loads the library at path and calls VSTPluginMain (or main). The host callback answers
    // audioMasterVersion with versionAnswer and 0 to everything else. Returns null and sets
    // error when the library, its entry point or its effect cannot be had.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error, intptr_t versionAnswer = 2400);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    vst::AEffect* effect() const { return effect_; }
    const std::string& path() const { return path_; }
    const std::vector<CallbackRecord>& callbacks() const { return callbacks_; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // effClose: the plug-in destroys its effect; later calls do nothing.
    void close();

    QueriedText queryText(int32_t opcode, int32_t index, int limit, intptr_t value = 0);
    std::string effectName();
    std::string vendor();
    std::string product();
    std::string programName();
    std::string programNameIndexed(int32_t index);
    std::string paramName(int32_t index);
    std::string paramLabel(int32_t index);
    std::string paramDisplay(int32_t index);
    intptr_t canDo(const std::string& capability);

    float getParameter(int32_t index);
    void setParameter(int32_t index, float value);
    void setProgram(int32_t index) { dispatch(vst::effSetProgram, 0, index); }
    int32_t program() { return static_cast<int32_t>(dispatch(vst::effGetProgram)); }
    void setSampleRate(float rate) { dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate); }
    void setBlockSize(int32_t frames) { dispatch(vst::effSetBlockSize, 0, frames); }
    void resume() { dispatch(vst::effMainsChanged, 0, 1); }
    void suspend() { dispatch(vst::effMainsChanged, 0, 0); }
    // Opens, sets rate and block size and resumes, as a host does before playing.
    void start(float rate, int32_t blockSize);

    // effGetChunk: a copy of the bytes the plug-in hands out (empty when it answers 0).
    std::vector<uint8_t> getChunk(bool singleProgram);
    intptr_t setChunk(const void* data, size_t size, bool singleProgram);

    // effProcessEvents with one VstMidiEvent per message.
    intptr_t sendMidi(const std::vector<MidiMessage>& messages);
    // processReplacing into outputs (inputs are silent buffers of the plug-in's input count).
    void process(AudioBuffers& outputs, int32_t frames);

private:
    Plugin() = default;
    static intptr_t callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    std::string path_;
    void* library_ = nullptr;
    vst::AEffect* effect_ = nullptr;
    intptr_t versionAnswer_ = 2400;
    std::vector<CallbackRecord> callbacks_;
    std::vector<float> silence_;
    std::vector<float*> inputPointers_;
};

// What a host sees of a plug-in, as readable text.
std::string describePlugin(Plugin& plugin);

}  // namespace fennomar::host
