// The LV2 bundle through the lilv host and the VST 2.4 library through the VST host, driven by
// one script of MIDI events, parameter and program changes at absolute frames.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/lv2_host.h"
#include "host/vst_host.h"
#include "lv2/ports.h"
#include "plugin/port_units.h"

namespace lv2test {

using fennomar::host::AudioBuffers;
using fennomar::host::Lv2Plugin;
using fennomar::host::Lv2World;
using fennomar::host::MidiMessage;
using fennomar::host::Plugin;

constexpr int32_t kMaxBlock = 4096;

struct Step {
    enum Kind { kMidi, kParam, kProgram } kind;
    int32_t frame;                 // absolute; changes take effect at the start of its block
    uint8_t status, data1, data2;  // kMidi
    int32_t index;                 // kParam: parameter; kProgram: program
    int32_t portValue;             // kParam: in the port's unit
};

inline Step midi(int32_t frame, uint8_t s, uint8_t d1, uint8_t d2) { return {Step::kMidi, frame, s, d1, d2, 0, 0}; }
inline Step param(int32_t frame, int32_t index, int32_t value) { return {Step::kParam, frame, 0, 0, 0, index, value}; }
inline Step program(int32_t frame, int32_t k) { return {Step::kProgram, frame, 0, 0, 0, k, 0}; }

struct Rendered {
    std::vector<float> left, right;
};

// The block lengths of a render: the list repeated until frames are covered.
inline std::vector<int32_t> blocksFor(int32_t frames, const std::vector<int32_t>& pattern) {
    std::vector<int32_t> out;
    for (size_t i = 0; frames > 0; ++i) {
        const int32_t n = std::min(pattern[i % pattern.size()], frames);
        out.push_back(n);
        frames -= n;
    }
    return out;
}

// Plays script through either host. Before each block, its changes as a host of control ports
// hands them over (it has only the ports' values at the block's start): the last Program change
// first, then the last value of each changed parameter in index order; then the block's MIDI
// at offsets, and process.
template <class Change, class Send, class Process>
Rendered play(const std::vector<Step>& script, const std::vector<int32_t>& blocks, Change change, Send send,
              Process process) {
    Rendered out;
    AudioBuffers buffers(2, kMaxBlock);
    int32_t start = 0;
    for (int32_t length : blocks) {
        std::vector<MidiMessage> messages;
        const Step* programChange = nullptr;
        const Step* paramChange[6] = {};
        for (const Step& s : script) {
            if (s.frame < start || s.frame >= start + length) continue;
            if (s.kind == Step::kMidi)
                messages.push_back({s.frame - start, s.status, s.data1, s.data2});
            else if (s.kind == Step::kProgram)
                programChange = &s;
            else
                paramChange[s.index] = &s;
        }
        if (programChange != nullptr) change(*programChange);
        for (const Step* s : paramChange)
            if (s != nullptr) change(*s);
        send(messages);
        process(buffers, length);
        out.left.insert(out.left.end(), buffers.channel(0).begin(), buffers.channel(0).begin() + length);
        out.right.insert(out.right.end(), buffers.channel(1).begin(), buffers.channel(1).begin() + length);
        start += length;
    }
    return out;
}

inline Rendered playVst(Plugin& vst, const std::vector<Step>& script, const std::vector<int32_t>& blocks) {
    return play(
        script, blocks,
        [&](const Step& s) {
            if (s.kind == Step::kProgram)
                vst.setProgram(s.index);
            else
                vst.setParameter(s.index, fennomar::portToNormalised(s.index, static_cast<float>(s.portValue)));
        },
        [&](const std::vector<MidiMessage>& m) {
            if (!m.empty()) vst.sendMidi(m);
        },
        [&](AudioBuffers& b, int32_t n) { vst.process(b, n); });
}

inline Rendered playLv2(Lv2Plugin& lv2, const std::vector<Step>& script, const std::vector<int32_t>& blocks) {
    return play(
        script, blocks,
        [&](const Step& s) {
            if (s.kind == Step::kProgram)
                lv2.setControl(fennomar::kLv2Program, static_cast<float>(s.index));
            else
                lv2.setControl(fennomar::kLv2FirstParam + static_cast<uint32_t>(s.index),
                               static_cast<float>(s.portValue));
        },
        [&](const std::vector<MidiMessage>& m) { lv2.sendMidi(m); },
        [&](AudioBuffers& b, int32_t n) { lv2.process(b, n); });
}

// The first frame where two renders differ (-1: none).
inline long firstDifference(const Rendered& a, const Rendered& b) {
    if (a.left.size() != b.left.size()) return 0;
    for (size_t i = 0; i < a.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}

inline bool audible(const Rendered& r) {
    for (float v : r.left)
        if (v != 0.0f) return true;
    return false;
}

class Lv2Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only the bundle of this build.
        setenv("LV2_PATH", FENNOMAR_LV2_PATH, 1);
        world = new Lv2World;
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }

    static std::unique_ptr<Lv2Plugin> loadLv2(double rate) {
        std::string error;
        auto plugin = Lv2Plugin::load(*world, fennomar::kLv2Uri, rate, kMaxBlock, error);
        if (!plugin) ADD_FAILURE() << error;
        if (plugin) plugin->activate();
        return plugin;
    }
    static std::unique_ptr<Plugin> loadVst(float rate) {
        std::string error;
        auto plugin = Plugin::load(FENNOMAR_PLUGIN_PATH, error);
        if (!plugin) ADD_FAILURE() << error;
        if (plugin) plugin->start(rate, kMaxBlock);
        return plugin;
    }

    static inline Lv2World* world = nullptr;
};

// A phrase with chords, a controller sweep, a bend and releases over about a fifth of a second.
inline std::vector<Step> phrase() {
    return {
        midi(0, 0x90, 60, 100),   midi(3, 0x90, 64, 90),     midi(700, 0x90, 67, 80),   midi(1500, 0xB0, 7, 90),
        midi(2100, 0xE0, 0, 80),  midi(2900, 0x90, 72, 127), midi(3600, 0x80, 60, 0),   midi(4100, 0xB0, 10, 20),
        midi(5000, 0xB0, 20, 70), midi(5800, 0x81, 64, 0),   midi(6500, 0x80, 64, 0),   midi(7000, 0x91, 48, 110),
        midi(8000, 0xB0, 21, 30), midi(8800, 0xB0, 123, 0),  midi(9000, 0x90, 55, 100),
    };
}

}  // namespace lv2test
