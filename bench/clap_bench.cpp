// The CLAP form against the VST 2.4 form through their test hosts, one 512-frame block at
// 44.1 kHz with 8, 1 or 0 keys held; and what sample-accurate parameter events cost: a block
// with 64 of them against one without.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/clap_host.h"
#include "host/vst_host.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr uint8_t kKeys[8] = {40, 45, 50, 55, 59, 64, 69, 76};

std::unique_ptr<fennomar::host::ClapPlugin> playingClap(int keys) {
    std::string error;
    auto plugin = fennomar::host::ClapPlugin::load(FENNOMAR_CLAP_PATH, error);
    if (!plugin || !plugin->activate(44100.0, 1, kBlock) || !plugin->startProcessing()) return nullptr;
    std::vector<fennomar::host::ClapEvent> notes;
    for (int k = 0; k < keys; ++k) notes.push_back(fennomar::host::clapMidi(0, 0x90, kKeys[k], 100));
    std::vector<float> left(kBlock), right(kBlock);
    plugin->process(kBlock, notes, left.data(), right.data());
    return plugin;
}

void BM_ClapBlock(benchmark::State& state) {
    auto plugin = playingClap(static_cast<int>(state.range(0)));
    if (!plugin) return state.SkipWithError("the CLAP file did not load");
    std::vector<float> left(kBlock), right(kBlock);
    const std::vector<fennomar::host::ClapEvent> none;
    for (auto _ : state) {
        plugin->process(kBlock, none, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel("CLAP form, keys held");
}
BENCHMARK(BM_ClapBlock)->Arg(8)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_VstBlock(benchmark::State& state) {
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    if (!plugin) return state.SkipWithError("the VST 2.4 file did not load");
    plugin->start(44100.0f, kBlock);
    std::vector<fennomar::host::MidiMessage> notes;
    for (int k = 0; k < state.range(0); ++k) notes.push_back({0, 0x90, kKeys[k], 100});
    fennomar::host::AudioBuffers buffers(2, kBlock);
    if (!notes.empty()) plugin->sendMidi(notes);
    plugin->process(buffers, kBlock);
    for (auto _ : state) {
        plugin->process(buffers, kBlock);
        benchmark::DoNotOptimize(buffers.pointers());
    }
    state.SetLabel("VST 2.4 form, keys held");
}
BENCHMARK(BM_VstBlock)->Arg(8)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Four keys held; the events move "Modulation" and "LPF" (a low-pass redesign each) at 64
// frames spread over the block, so that the block is rendered in 65 pieces.
void BM_ClapParameterEvents(benchmark::State& state) {
    auto plugin = playingClap(4);
    if (!plugin) return state.SkipWithError("the CLAP file did not load");
    const auto count = static_cast<uint32_t>(state.range(0));
    std::vector<fennomar::host::ClapEvent> events;
    for (uint32_t i = 0; i < count; ++i)
        events.push_back(fennomar::host::clapParam(i * 8 + 3, i % 2 == 0 ? 1 : 5, 0.2 + 0.01 * (i % 50)));
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state) {
        plugin->process(kBlock, events, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel(count == 0 ? "no parameter events" : "64 parameter events");
}
BENCHMARK(BM_ClapParameterEvents)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
