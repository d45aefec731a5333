// The measuring of the side-by-side cases: a chord held by Fennomar and by a peer instrument,
// rendered one block of each in turn in one thread, so that both see the same core, clock and
// cache, and the figures both cases report. Each form's case loads and starts its players.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/processor_path.h"
#include "host/vst_host.h"

namespace fennomar::bench {

// The path the plug-in takes by itself and why (the loaded library reads the same processor
// and environment), for the labels.
inline std::string pathLabel() {
    const ProcessorPaths& p = processorPaths();
    return std::string("path ") + pathName(p.automatic) + " (" + p.reason + ")";
}

constexpr int32_t kSideBlock = 512;
constexpr double kSideBudgetSeconds = kSideBlock / 44100.0;  // one block at 44.1 kHz
constexpr uint8_t kChordKeys[8] = {40, 47, 52, 56, 59, 64, 71, 76};

// One plug-in with the chord held and its own buffers; times each block it renders.
template <class Plugin>
struct Player {
    std::unique_ptr<Plugin> plugin;
    host::AudioBuffers buffers{2, kSideBlock};
    int outputs = 2;     // the channels the plug-in writes, at most 2
    double seconds = 0;  // rendering time summed over the timed blocks
    double worst = 0;    // longest timed block, seconds
    double energy = 0;   // sum of squares of the last block: the chord still sounds

    // Strikes keys of the chord at velocity 100 and renders past the attacks, so that the
    // timed blocks meet the chord held.
    void hold(int keys) {
        std::vector<host::MidiMessage> notes;
        for (int i = 0; i < keys; ++i) notes.push_back({0, 0x90, kChordKeys[i], 100});
        if (!notes.empty()) plugin->sendMidi(notes);
        for (int i = 0; i < 40; ++i) plugin->process(buffers, kSideBlock);
    }

    void block() {
        const auto t0 = std::chrono::steady_clock::now();
        plugin->process(buffers, kSideBlock);
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        seconds += s;
        worst = std::max(worst, s);
        benchmark::DoNotOptimize(buffers.channel(0).data());
    }

    void measureEnergy() {
        energy = 0;
        for (int c = 0; c < outputs; ++c)
            for (float x : buffers.channel(c)) energy += static_cast<double>(x) * x;
    }
};

// Renders ours and, when there is one, the peer in turn for the run of state, then sets the
// real-time factors, worst blocks, nanoseconds per voice-sample and their ratio as counters.
// Labels and the silence check stay with the case.
template <class Plugin>
void renderSideBySide(benchmark::State& state, Player<Plugin>& ours, Player<Plugin>* peer, int keys) {
    int64_t blocks = 0;
    for (auto _ : state) {
        ours.block();
        if (peer != nullptr) peer->block();
        ++blocks;
    }
    ours.measureEnergy();
    const double audio = static_cast<double>(blocks) * kSideBudgetSeconds;
    const double frames = static_cast<double>(blocks) * kSideBlock;
    auto& c = state.counters;
    c["fennomar_rt"] = audio / ours.seconds;
    c["fennomar_worst_block_us"] = ours.worst * 1e6;
    c["fennomar_worst_of_budget"] = ours.worst / kSideBudgetSeconds;
    if (keys > 0) c["fennomar_ns_voice_sample"] = ours.seconds * 1e9 / (frames * keys);
    if (peer != nullptr) {
        peer->measureEnergy();
        c["peer_rt"] = audio / peer->seconds;
        c["peer_worst_block_us"] = peer->worst * 1e6;
        if (keys > 0) c["peer_ns_voice_sample"] = peer->seconds * 1e9 / (frames * keys);
        c["ratio"] = peer->seconds / ours.seconds;  // Fennomar's real-time factor over the peer's
        c["peer_sounding"] = peer->energy > 0.0 ? 1 : 0;
    }
}

}  // namespace fennomar::bench
