// The LV2 form side by side with another LV2 instrument: the same held chord (0, 1 or 8 keys
// struck at velocity 100 and held, 44.1 kHz, 512-frame blocks) rendered through the lilv host by
// the bundle Fennomar.lv2 of this build (stereo) and by Debian's dpf-plugins-lv2 Kars.lv2 (mono),
// one block of each in turn in one thread, as the VST 2.4 side by side does. Reports both
// real-time factors, their ratio, nanoseconds per voice-sample and the worst block time. Pin the
// run to one core. Without Kars only Fennomar's figures appear.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "bench/side_by_side.h"
#include "host/lv2_host.h"

namespace {

using fennomar::bench::kSideBlock;
using Player = fennomar::bench::Player<fennomar::host::Lv2Plugin>;

constexpr double kRate = 44100.0;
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

bool start(Player& player, const char* uri, int keys, std::string& error) {
    player.plugin = fennomar::host::Lv2Plugin::load(world(), uri, kRate, kSideBlock, error);
    if (!player.plugin) return false;
    player.plugin->activate();
    player.outputs = std::min(player.plugin->audioOutputs(), 2);
    player.hold(keys);
    return true;
}

void BM_Lv2HeldChordSideBySide(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::string error;
    Player ours;
    if (!start(ours, kFennomarUri, keys, error)) {
        state.SkipWithError(("Fennomar.lv2: " + error).c_str());
        return;
    }
    Player peer;
    const bool withPeer = start(peer, kPeerUri, keys, error);
    fennomar::bench::renderSideBySide(state, ours, withPeer ? &peer : nullptr, keys);
    state.SetLabel(
        std::string(withPeer ? "peer Kars.lv2 (mono)" : "no peer: Kars.lv2 not found (install dpf-plugins-lv2)") +
        "; " + fennomar::bench::pathLabel());
    if (keys > 0 && !(ours.energy > 0.0)) state.SkipWithError("Fennomar.lv2 fell silent");
}
BENCHMARK(BM_Lv2HeldChordSideBySide)->Arg(0)->Arg(1)->Arg(8)->ArgName("keys")->MinTime(2.0)->UseRealTime();

}  // namespace
