// What the host's user-interface thread pays for program changes, parameter changes and
// state chunks, measured through the plug-in's entry point as a host calls it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "host/vst_host.h"

namespace {

// Loading and starting happen here, before the caller's timing loop, so neither counts in the
// figures. Blocks are fixed at 512 frames.
std::unique_ptr<fennomar::host::Plugin> startedPlugin(float rate) {
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    if (plugin) plugin->start(rate, 512);
    return plugin;
}

void BM_SetProgramChange(benchmark::State& state) {
    auto plugin = startedPlugin(static_cast<float>(state.range(0)));
    int32_t program = 0;
    for (auto _ : state) {
        // Stepping before the call makes the first request program 1, and after 15 comes 0, so two
        // calls in a row never ask for the same number.
        program = (program + 1) % 16;
        plugin->setProgram(program);
    }
}
BENCHMARK(BM_SetProgramChange)->Arg(44100)->Arg(192000)->Unit(benchmark::kMicrosecond);

void BM_SetParameter(benchmark::State& state) {
    auto plugin = startedPlugin(44100.0f);
    const auto index = static_cast<int32_t>(state.range(0));
    float value = 0.0f;
    for (auto _ : state) {
        // Climbs in steps of 0.01 and drops to 0 once past 0.9, so every call brings a value
        // different from the last one.
        value = value > 0.9f ? 0.0f : value + 0.01f;
        plugin->setParameter(index, value);
    }
    state.SetLabel(index == 0 ? "Window (rebuilds wave A)" : "LPF (redesigns the low-pass)");
}
BENCHMARK(BM_SetParameter)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_BankChunk(benchmark::State& state) {
    auto plugin = startedPlugin(44100.0f);
    for (auto _ : state) {
        void* data = nullptr;
        // Index 0 selects the whole bank in both calls. The returned size and pointer go straight
        // back in, so one iteration times a full round trip.
        const intptr_t size = plugin->dispatch(vst::effGetChunk, 0, 0, &data);
        benchmark::DoNotOptimize(plugin->dispatch(vst::effSetChunk, 0, size, data));
    }
    state.SetLabel("getChunk + setChunk of the bank");
}
BENCHMARK(BM_BankChunk)->Unit(benchmark::kMicrosecond);

}  // namespace
