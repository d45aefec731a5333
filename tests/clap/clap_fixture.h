// Loads the built CLAP file as a host does, and plays the same phrase through the CLAP form
// and through the VST 2.4 form for the bit comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/clap_host.h"
#include "host/vst_host.h"

inline std::unique_ptr<fennomar::host::ClapPlugin> loadClap(bool offerRunLoop = true) {
    std::string error;
    auto plugin = fennomar::host::ClapPlugin::load(FENNOMAR_CLAP_PATH, error, offerRunLoop);
    if (!plugin) ADD_FAILURE() << FENNOMAR_CLAP_PATH << ": " << error;
    return plugin;
}

inline std::unique_ptr<fennomar::host::Plugin> loadVst() {
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    if (!plugin) ADD_FAILURE() << FENNOMAR_PLUGIN_PATH << ": " << error;
    return plugin;
}

// One thing that happens in a phrase, at an absolute frame.
struct PhraseEvent {
    enum Kind { kMidi, kParameter, kProgram } kind;
    int32_t frame;
    uint8_t status, data1, data2;  // kMidi
    int32_t index;                 // kParameter: 0..5; kProgram: the program
    float value;                   // kParameter
};

inline PhraseEvent midiAt(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    return {PhraseEvent::kMidi, frame, status, data1, data2, 0, 0.0f};
}
inline PhraseEvent paramAt(int32_t frame, int32_t index, float value) {
    return {PhraseEvent::kParameter, frame, 0, 0, 0, index, value};
}
inline PhraseEvent programAt(int32_t frame, int32_t program) {
    return {PhraseEvent::kProgram, frame, 0, 0, 0, program, 0.0f};
}

struct Stereo {
    std::vector<float> left, right;
};

enum class NoteDialect { kClap, kMidi };

// The phrase through the CLAP form in host blocks of blockSize frames: notes as CLAP note
// events or as MIDI events, parameters and programs as parameter events at their frames.
inline Stereo playClap(fennomar::host::ClapPlugin& plugin, const std::vector<PhraseEvent>& phrase, int32_t frames,
                       int32_t blockSize, NoteDialect dialect) {
    using namespace fennomar::host;
    Stereo out;
    std::vector<float> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
    for (int32_t start = 0; start < frames; start += blockSize) {
        const int32_t length = std::min(blockSize, frames - start);
        std::vector<ClapEvent> events;
        for (const PhraseEvent& e : phrase) {
            if (e.frame < start || e.frame >= start + length) continue;
            const auto time = static_cast<uint32_t>(e.frame - start);
            if (e.kind == PhraseEvent::kParameter) {
                events.push_back(clapParam(time, static_cast<uint32_t>(e.index), e.value));
            } else if (e.kind == PhraseEvent::kProgram) {
                events.push_back(clapParam(time, 6, e.index));
            } else if (dialect == NoteDialect::kClap && (e.status & 0xE0) == 0x80) {
                const bool on = (e.status & 0xF0) == 0x90 && e.data2 != 0;
                events.push_back(clapNote(time, on ? clap::CLAP_EVENT_NOTE_ON : clap::CLAP_EVENT_NOTE_OFF,
                                          e.status & 0x0F, e.data1, e.data2 / 127.0));
            } else {
                events.push_back(clapMidi(time, e.status, e.data1, e.data2));
            }
        }
        // Sorted by time; at one frame the parameter and program changes come first, as the VST
        // 2.4 host sets them before the piece that starts there.
        std::stable_sort(events.begin(), events.end(), [](const ClapEvent& a, const ClapEvent& b) {
            const bool aParam = a.header.type == clap::CLAP_EVENT_PARAM_VALUE;
            const bool bParam = b.header.type == clap::CLAP_EVENT_PARAM_VALUE;
            return a.header.time != b.header.time ? a.header.time < b.header.time : aParam && !bParam;
        });
        EXPECT_NE(plugin.process(static_cast<uint32_t>(length), events, left.data(), right.data()),
                  clap::CLAP_PROCESS_ERROR);
        out.left.insert(out.left.end(), left.begin(), left.begin() + length);
        out.right.insert(out.right.end(), right.begin(), right.begin() + length);
    }
    return out;
}

// The same phrase through the VST 2.4 form: MIDI in the event list, each host block cut where
// a parameter or program changes, which the host sets between the pieces.
inline Stereo playVst(fennomar::host::Plugin& plugin, const std::vector<PhraseEvent>& phrase, int32_t frames,
                      int32_t blockSize) {
    using namespace fennomar::host;
    Stereo out;
    AudioBuffers buffers(2, blockSize);
    auto piece = [&](int32_t from, int32_t to) {
        if (to <= from) return;
        std::vector<MidiMessage> messages;
        for (const PhraseEvent& e : phrase)
            if (e.kind == PhraseEvent::kMidi && e.frame >= from && e.frame < to)
                messages.push_back({e.frame - from, e.status, e.data1, e.data2});
        if (!messages.empty()) plugin.sendMidi(messages);
        plugin.process(buffers, to - from);
        out.left.insert(out.left.end(), buffers.channel(0).begin(), buffers.channel(0).begin() + (to - from));
        out.right.insert(out.right.end(), buffers.channel(1).begin(), buffers.channel(1).begin() + (to - from));
    };
    for (int32_t start = 0; start < frames; start += blockSize) {
        const int32_t end = std::min(start + blockSize, frames);
        int32_t from = start;
        for (const PhraseEvent& e : phrase) {
            if (e.kind == PhraseEvent::kMidi || e.frame < start || e.frame >= end) continue;
            piece(from, e.frame);
            from = e.frame;
            if (e.kind == PhraseEvent::kParameter)
                plugin.setParameter(e.index, e.value);
            else
                plugin.setProgram(e.index);
        }
        piece(from, end);
    }
    return out;
}

// The first frame at which two renderings differ, or -1.
inline int64_t firstDifference(const Stereo& a, const Stereo& b) {
    if (a.left.size() != b.left.size()) return 0;
    for (size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) return static_cast<int64_t>(i);
    return -1;
}

// A CLAP instance activated and processing, as a host has it while playing.
class ClapRunningTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = loadClap();
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->activate(44100.0, 1, 1024));
        ASSERT_TRUE(plugin->startProcessing());
    }
    std::unique_ptr<fennomar::host::ClapPlugin> plugin;
};
