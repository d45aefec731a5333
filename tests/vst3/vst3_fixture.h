// Loads the built VST 3 bundle through the VST 3 test host (and the VST 2.4 library through
// the VST 2.4 one), and plays one phrase through either form.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/vst3_host.h"
#include "host/vst_host.h"

namespace vst3test {

using fennomar::host::vst3::Vst3Plugin;

inline std::unique_ptr<Vst3Plugin> loadBundle() {
    std::string error;
    auto plugin = Vst3Plugin::load(FENNOMAR_VST3_BUNDLE, error);
    if (!plugin) ADD_FAILURE() << FENNOMAR_VST3_BUNDLE << ": " << error;
    return plugin;
}

inline std::unique_ptr<fennomar::host::Plugin> loadVst2() {
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    if (!plugin) ADD_FAILURE() << FENNOMAR_PLUGIN_PATH << ": " << error;
    return plugin;
}

// One thing that happens at an absolute frame of a phrase, in the terms of the VST 2.4 form.
struct Step {
    enum Kind { Note, Controller, Bend, Parameter, Program } kind;
    int32_t frame;
    uint8_t channel;
    uint8_t number;  // key, controller, parameter index or program
    int32_t value;   // velocity (0: note off), controller value, 14-bit bend
    float parameterValue;
};

struct Rendered {
    std::vector<float> left, right;
};

// The VST 2.4 form: host blocks split at each parameter and program change (set between the
// calls), MIDI at its frames within them.
Rendered renderVst2(fennomar::host::Plugin& plugin, const std::vector<Step>& steps, int32_t frames, int32_t blockSize);

// The VST 3 form: host blocks of blockSize, notes as note events, controllers and bend through
// the MIDI mapping's parameters, parameters and programs as parameter changes at their frames.
Rendered renderVst3(Vst3Plugin& plugin, const std::vector<Step>& steps, int32_t frames, int32_t blockSize);

// A phrase over frames: chords on channel 1 and a key on channel 3, with the bend range set
// through RPN 0, pitch bend, volume, pan, expression, controllers 20 and 21, parameter changes
// and a program change to program at odd frames, all-notes-off on channel 3.
std::vector<Step> richPhrase(int32_t frames, int32_t program);

// The message id under which the controller sends the current program's record.
inline constexpr char kRecordMessage[] = "Fennomar.CurrentRecord";

// Sends the component a message that the test host makes, with size bytes of block as the
// binary attribute (none when attribute is null); the component's answer.
Steinberg::tresult notifyComponent(Vst3Plugin& plugin, const char* id, const char* attribute, const void* block,
                                   Steinberg::uint32 size);

// The first frame where the two differ, or -1.
int32_t firstDifference(const Rendered& a, const Rendered& b);

}  // namespace vst3test
