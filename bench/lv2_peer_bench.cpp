// The LV2 form side by side with another LV2 instrument: the same held chord (0, 1 or 8 keys
// struck at velocity 100 and held, 44.1 kHz, 512-frame blocks) rendered through the lilv host by
// the bundle Fennomar.lv2 of this build (stereo) and by Debian's dpf-plugins-lv2 Kars.lv2 (mono),
// one block of each in turn in one thread, as the VST 2.4 side by side does. Reports both
// real-time factors, their ratio, nanoseconds per voice-sample and the worst block time. Pin the
// run to one core. Without Kars only Fennomar's figures appear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/lv2_host.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr double kRate = 44100.0;
constexpr double kBudgetSeconds = kBlock / 44100.0;
constexpr uint8_t kKeys[8] = {40, 47, 52, 56, 59, 64, 71, 76};
constexpr const char* kFennomarUri = "urn:qel:fennomar";
constexpr const char* kPeerUri = "http://distrho.sf.net/plugins/Kars";

// One world for the whole run: this build's bundle first, then the system's bundles (not the
// user's, where an installed Fennomar.lv2 would carry the same URI).
fennomar::host::Lv2World& world() {
    static fennomar::host::Lv2World* shared = [] {
        if (std::getenv("LV2_PATH") == nullptr)
            setenv("LV2_PATH", FENNOMAR_LV2_PATH ":/usr/lib/lv2:/usr/local/lib/lv2", 1);
        return new fennomar::host::Lv2World;
    }();
    return *shared;
}

struct Player {
    std::unique_ptr<fennomar::host::Lv2Plugin> plugin;
    fennomar::host::AudioBuffers buffers{2, kBlock};
    double seconds = 0;
    double worst = 0;
    double energy = 0;

    bool start(const char* uri, int keys, std::string& error) {
        plugin = fennomar::host::Lv2Plugin::load(world(), uri, kRate, kBlock, error);
        if (!plugin) return false;
        plugin->activate();
        std::vector<fennomar::host::MidiMessage> notes;
        for (int i = 0; i < keys; ++i) notes.push_back({0, 0x90, kKeys[i], 100});
        plugin->sendMidi(notes);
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
        for (int c = 0; c < plugin->audioOutputs() && c < 2; ++c)
            for (float x : buffers.channel(c)) energy += static_cast<double>(x) * x;
    }
};

void BM_Lv2HeldChordSideBySide(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::string error;
    Player ours;
    if (!ours.start(kFennomarUri, keys, error)) {
        state.SkipWithError(("Fennomar.lv2: " + error).c_str());
        return;
    }
    Player peer;
    const bool withPeer = peer.start(kPeerUri, keys, error);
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
    if (keys > 0) c["fennomar_ns_voice_sample"] = ours.seconds * 1e9 / (frames * keys);
    if (withPeer) {
        peer.measureEnergy();
        c["peer_rt"] = audio / peer.seconds;
        c["peer_worst_block_us"] = peer.worst * 1e6;
        if (keys > 0) c["peer_ns_voice_sample"] = peer.seconds * 1e9 / (frames * keys);
        c["ratio"] = peer.seconds / ours.seconds;  // Fennomar's real-time factor over the peer's
        c["peer_sounding"] = peer.energy > 0.0 ? 1 : 0;
        state.SetLabel("peer Kars.lv2 (mono)");
    } else {
        state.SetLabel("no peer: Kars.lv2 not found (install dpf-plugins-lv2)");
    }
    if (keys > 0 && !(ours.energy > 0.0)) state.SkipWithError("Fennomar.lv2 fell silent");
}
BENCHMARK(BM_Lv2HeldChordSideBySide)->Arg(0)->Arg(1)->Arg(8)->ArgName("keys")->MinTime(2.0)->UseRealTime();

}  // namespace
