// How long a control-port change holds the LV2 form's run: a run of 64 frames with eight keys
// held, in which the Program port (or one parameter port) changes every time, against the same
// run without a change. The change is applied on the audio thread inside run, so its cost is
// the hold; the worst run is reported besides the mean. Pin the run to one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/lv2_host.h"
#include "lv2/ports.h"

namespace {

constexpr int32_t kRun = 64;
constexpr uint8_t kKeys[8] = {40, 47, 52, 56, 59, 64, 71, 76};

fennomar::host::Lv2World& world() {
    static fennomar::host::Lv2World* shared = [] {
        if (std::getenv("LV2_PATH") == nullptr) setenv("LV2_PATH", FENNOMAR_LV2_PATH, 1);
        return new fennomar::host::Lv2World;
    }();
    return *shared;
}

// range(0): -1 no change, 0..5 that parameter port, 6 the Program port.
void BM_Lv2PortChangeHold(benchmark::State& state) {
    const int port = static_cast<int>(state.range(0));
    std::string error;
    auto plugin = fennomar::host::Lv2Plugin::load(world(), "urn:qel:fennomar", 44100.0, kRun, error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    plugin->activate();
    fennomar::host::AudioBuffers buffers(2, kRun);
    std::vector<fennomar::host::MidiMessage> notes;
    for (uint8_t k : kKeys) notes.push_back({0, 0x90, k, 100});
    plugin->sendMidi(notes);
    for (int i = 0; i < 100; ++i) plugin->process(buffers, kRun);
    // Two values of the port, alternated; a Program change goes between two programs.
    const uint32_t index = port == 6 ? fennomar::kLv2Program : fennomar::kLv2FirstParam + static_cast<uint32_t>(port);
    const float low = port >= 0 ? plugin->control(index) : 0.0f;
    const float high = port == 6 ? 8.0f : port == 4 ? 900.0f : port == 5 ? 5000.0f : 50.0f;
    double worst = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        if (port >= 0) plugin->setControl(index, (runs & 1) != 0 ? low : high);
        const auto t0 = std::chrono::steady_clock::now();
        plugin->process(buffers, kRun);
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(buffers.channel(0).data());
        ++runs;
    }
    state.counters["worst_run_us"] = worst * 1e6;
    static const char* const kNames[] = {"none", "window", "modulation", "atack", "sustain", "hpf", "lpf", "program"};
    state.SetLabel(kNames[port + 1]);
}
BENCHMARK(BM_Lv2PortChangeHold)->DenseRange(-1, 6)->ArgName("port")->MinTime(0.5)->UseRealTime();

}  // namespace
