// Side by side with another instrument: the same held chord (0, 1 or 8 keys struck at velocity
// 100 and held, 44.1 kHz, 512-frame blocks, stereo out) rendered through the host library by
// Fennomar.so and by Debian's dpf-plugins-vst Kars-vst.so, one block of each in turn in one
// thread, so that both see the same core, clock and cache. Reports both real-time factors,
// their ratio, nanoseconds per voice-sample and the worst block time against the block's
// budget (512 / 44100 s = 11.6 ms). Pin the run to one core (make bench does, with taskset).
// FENNOMAR_BENCH_PLUGIN and FENNOMAR_BENCH_PEER override the two paths (an earlier build of
// Fennomar against today's, for example); without the peer only Fennomar's figures appear.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/vst_host.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr float kRate = 44100.0f;
constexpr double kBudgetSeconds = kBlock / 44100.0;
constexpr uint8_t kKeys[8] = {40, 47, 52, 56, 59, 64, 71, 76};

std::string fennomarPath() {
    const char* path = std::getenv("FENNOMAR_BENCH_PLUGIN");
    return path != nullptr ? path : FENNOMAR_PLUGIN_PATH;
}

// The peer where Debian installs it, or where a user keeps VST 2 plug-ins.
std::string peerPath() {
    if (const char* path = std::getenv("FENNOMAR_BENCH_PEER")) return path;
    std::vector<std::string> places = {"/usr/lib/vst/Kars-vst.so", "/usr/local/lib/vst/Kars-vst.so",
                                       "/usr/lib/x86_64-linux-gnu/vst/Kars-vst.so"};
    if (const char* home = std::getenv("HOME")) places.push_back(std::string(home) + "/.vst/Kars-vst.so");
    for (const std::string& p : places)
        if (access(p.c_str(), R_OK) == 0) return p;
    return {};
}

// One plug-in with the chord held and its own buffers; times each block it renders.
struct Player {
    std::unique_ptr<fennomar::host::Plugin> plugin;
    fennomar::host::AudioBuffers buffers{2, kBlock};
    double seconds = 0;  // rendering time summed over the timed blocks
    double worst = 0;    // longest timed block, seconds
    double energy = 0;   // sum of squares of the last block: the chord still sounds

    bool start(const std::string& path, int keys, std::string& error) {
        plugin = fennomar::host::Plugin::load(path, error);
        if (!plugin) return false;
        plugin->start(kRate, kBlock);
        std::vector<fennomar::host::MidiMessage> notes;
        for (int i = 0; i < keys; ++i) notes.push_back({0, 0x90, kKeys[i], 100});
        if (!notes.empty()) plugin->sendMidi(notes);
        // Past the attacks: the timed blocks meet the chord held.
        for (int i = 0; i < 40; ++i) plugin->process(buffers, kBlock);
        return true;
    }

    void block() {
        const auto t0 = std::chrono::steady_clock::now();
        plugin->process(buffers, kBlock);
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        seconds += s;
        worst = std::max(worst, s);
        benchmark::DoNotOptimize(buffers.channel(0).data());
    }

    void measureEnergy() {
        energy = 0;
        for (int c = 0; c < 2; ++c)
            for (float x : buffers.channel(c)) energy += static_cast<double>(x) * x;
    }
};

void BM_HeldChordSideBySide(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::string error;
    Player ours;
    if (!ours.start(fennomarPath(), keys, error)) {
        state.SkipWithError(("Fennomar: " + error).c_str());
        return;
    }
    Player peer;
    const std::string peerFile = peerPath();
    const bool withPeer = !peerFile.empty() && peer.start(peerFile, keys, error);
    int64_t blocks = 0;
    for (auto _ : state) {
        ours.block();
        if (withPeer) peer.block();
        ++blocks;
    }
    ours.measureEnergy();
    const double audio = static_cast<double>(blocks) * kBudgetSeconds;
    const double frames = static_cast<double>(blocks) * kBlock;
    auto& c = state.counters;
    c["fennomar_rt"] = audio / ours.seconds;
    c["fennomar_worst_block_us"] = ours.worst * 1e6;
    c["fennomar_worst_of_budget"] = ours.worst / kBudgetSeconds;
    if (keys > 0) c["fennomar_ns_voice_sample"] = ours.seconds * 1e9 / (frames * keys);
    if (withPeer) {
        peer.measureEnergy();
        c["peer_rt"] = audio / peer.seconds;
        c["peer_worst_block_us"] = peer.worst * 1e6;
        if (keys > 0) c["peer_ns_voice_sample"] = peer.seconds * 1e9 / (frames * keys);
        c["ratio"] = peer.seconds / ours.seconds;  // Fennomar's real-time factor over the peer's
        c["peer_sounding"] = peer.energy > 0.0 ? 1 : 0;
        state.SetLabel("peer " + peerFile);
    } else {
        state.SetLabel("no peer found (install dpf-plugins-vst)");
    }
    if (keys > 0 && !(ours.energy > 0.0)) state.SkipWithError("Fennomar fell silent");
}
BENCHMARK(BM_HeldChordSideBySide)->Arg(0)->Arg(1)->Arg(8)->ArgName("keys")->MinTime(2.0)->UseRealTime();

}  // namespace
