// Side by side with another instrument: the same held chord (0, 1 or 8 keys struck at velocity
// 100 and held, 44.1 kHz, 512-frame blocks, stereo out) rendered through the host library by
// Fennomar.so and by Debian's dpf-plugins-vst Kars-vst.so, one block of each in turn in one
// thread, so that both see the same core, clock and cache. Reports both real-time factors,
// their ratio, nanoseconds per voice-sample and the worst block time against the block's
// budget (512 / 44100 s = 11.6 ms). Pin the run to one core (make bench does, with taskset).
// FENNOMAR_BENCH_PLUGIN and FENNOMAR_BENCH_PEER override the two paths (an earlier build of
// Fennomar against today's, for example); without the peer only Fennomar's figures appear.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "host/vst_host.h"

namespace {

using fennomar::bench::kSideBlock;
using Player = fennomar::bench::Player<fennomar::host::Plugin>;

constexpr float kRate = 44100.0f;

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

bool start(Player& player, const std::string& path, int keys, std::string& error) {
    player.plugin = fennomar::host::Plugin::load(path, error);
    if (!player.plugin) return false;
    player.plugin->start(kRate, kSideBlock);
    player.hold(keys);
    return true;
}

void BM_HeldChordSideBySide(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::string error;
    Player ours;
    if (!start(ours, fennomarPath(), keys, error)) {
        state.SkipWithError(("Fennomar: " + error).c_str());
        return;
    }
    Player peer;
    const std::string peerFile = peerPath();
    const bool withPeer = !peerFile.empty() && start(peer, peerFile, keys, error);
    fennomar::bench::renderSideBySide(state, ours, withPeer ? &peer : nullptr, keys);
    state.SetLabel((withPeer ? "peer " + peerFile : "no peer found (install dpf-plugins-vst)") + "; " +
                   fennomar::bench::pathLabel());
    if (keys > 0 && !(ours.energy > 0.0)) state.SkipWithError("Fennomar fell silent");
}
BENCHMARK(BM_HeldChordSideBySide)->Arg(0)->Arg(1)->Arg(8)->ArgName("keys")->MinTime(2.0)->UseRealTime();

}  // namespace
