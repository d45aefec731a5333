// What recording the voices' starts and ends costs the plug-in layer (the CLAP form turns it
// on, the other forms leave it off): 512-frame blocks at 44.1 kHz with 8 keys held, rendered
// whole or in 65 pieces between 64 MIDI controller events (one that changes nothing), with the
// recording off and on.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plugin/plugin_core.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr uint8_t kKeys[8] = {40, 47, 52, 56, 59, 64, 71, 76};

void BM_PluginVoiceWatch(benchmark::State& state) {
    const bool watching = state.range(0) != 0;
    const auto events = static_cast<int32_t>(state.range(1));
    auto* core = new fennomar::PluginCore();
    fennomar::initPlugin(*core, 44100.0f, kBlock);
    fennomar::setPluginSampleRate(*core, 44100.0f);
    fennomar::resumePlugin(*core);
    fennomar::watchVoices(*core, watching);
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (uint8_t key : kKeys) fennomar::queueMidi(*core, 0, 0x90, key, 100);
    fennomar::renderPlugin(*core, outputs, 2, kBlock);
    fennomar::VoiceChange changes[fennomar::kVoiceChangeCapacity];
    for (auto _ : state) {
        for (int32_t i = 0; i < events; ++i) fennomar::queueMidi(*core, i * 8 + 3, 0xB0, 1, 0);
        fennomar::renderPlugin(*core, outputs, 2, kBlock);
        benchmark::DoNotOptimize(fennomar::takeVoiceChanges(*core, changes, fennomar::kVoiceChangeCapacity, nullptr));
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel(std::string(watching ? "recorded" : "not recorded") + (events > 0 ? ", 64 events" : ""));
    fennomar::releasePlugin(*core);
    delete core;
}
BENCHMARK(BM_PluginVoiceWatch)->Args({0, 0})->Args({1, 0})->Args({0, 64})->Args({1, 64})->Unit(benchmark::kMicrosecond);

}  // namespace
