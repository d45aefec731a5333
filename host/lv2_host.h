// A small LV2 host on lilv: finds a plug-in by URI on LV2_PATH (or the default paths), gives it a
// URID map and the block-length options, connects every port, feeds MIDI as an atom sequence
// and renders; saves and restores state through lilv and loads the plug-in's presets. Works with
// any LV2 instrument. One Lv2Plugin is used from one thread at a time.
#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/vst_host.h"

namespace fennomar::host {

// The lilv world with every bundle on the search path loaded, and the URID map that its
// instances share (any thread may map).
class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvWorld* world() const { return world_; }
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid);
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    LilvWorld* world_ = nullptr;
    std::mutex mutex_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::vector<std::unique_ptr<std::string>> uris_;  // index urid - 1
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

// One value of a state property, for handing a plug-in's state interface properties directly.
struct Lv2Property {
    std::string key;   // URI
    std::string type;  // URI
    std::vector<uint8_t> value;
};

class Lv2Plugin {
public:
    // Instantiates the plug-in of uri at rate with maxBlock as the options' maximum and nominal
    // block length. Returns null and sets error when it cannot be found or made.
    static std::unique_ptr<Lv2Plugin> load(Lv2World& world, const std::string& uri, double rate, int32_t maxBlock,
                                           std::string& error);
    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    const LilvPlugin* plugin() const { return plugin_; }
    LilvInstance* instance() const { return instance_; }
    std::string name() const;
    int audioOutputs() const { return static_cast<int>(audioOut_.size()); }
    // The index of the port with symbol (UINT32_MAX: none).
    uint32_t portIndex(const std::string& symbol) const;
    // Control input values as the host holds them.
    float control(uint32_t port) const;
    void setControl(uint32_t port, float value);

    void activate();
    void deactivate();
    // MIDI for the next process (offsets within its block, in order).
    void sendMidi(const std::vector<MidiMessage>& messages);
    // Runs frames (at most maxBlock) into the first audioOutputs() channels of outputs.
    void process(AudioBuffers& outputs, int32_t frames);

    // The plug-in's state and the control inputs as lilv saves them, as Turtle text; empty when
    // the state cannot be had.
    std::string saveState();
    // Restores a state saved by saveState (into this or another instance of the plug-in).
    bool restoreState(const std::string& text);
    // The plug-in's presets (URIs) and their labels; loading one restores its state and ports.
    std::vector<std::string> presets();
    std::string presetLabel(const std::string& uri);
    bool loadPreset(const std::string& uri);
    // Hands properties to the plug-in's state interface as they are; returns its status (-1: no
    // state interface).
    int restoreProperties(const std::vector<Lv2Property>& properties);
    // The properties that the plug-in's state interface saves, taken as they are (no port
    // values); empty without a state interface. Touches nothing that process uses on the host's
    // side, so another thread may call it while process runs.
    std::vector<Lv2Property> saveProperties();

private:
    Lv2Plugin() = default;
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    void restoreLilvState(const LilvState* state);

    Lv2World* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
    int32_t maxBlock_ = 0;
    std::vector<float> controls_;             // one per port; control inputs and outputs
    std::vector<uint32_t> audioOut_;          // port indices
    std::vector<uint32_t> atomIn_, atomOut_;  // port indices
    std::vector<uint64_t> sequence_;          // the atom input (8-byte aligned)
    std::vector<std::vector<uint64_t>> atomOutBuffers_;
    std::vector<std::vector<float>> scratch_;  // audio inputs, CV ports, extra outputs
    std::vector<LV2_Options_Option> options_;
    int32_t blockOption_[2] = {0, 0};
    std::vector<LV2_Feature> featureStore_;
    std::vector<const LV2_Feature*> features_;
    LV2_URID midiEvent_ = 0, sequenceType_ = 0, chunkType_ = 0, floatType_ = 0, doubleType_ = 0, intType_ = 0,
             longType_ = 0;
};

}  // namespace fennomar::host
