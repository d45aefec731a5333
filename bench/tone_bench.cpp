// Tone-engine work done on the host's user-interface thread: program application for every
// factory program, sample-rate setup, and the two parameters that rebuild state ("Window"
// rebuilds wave A, "LPF" redesigns a filter). Each benchmark also reports the engine's heap
// bytes (every owned table and buffer) at its rate.
#include <benchmark/benchmark.h>

#include "tests/unit/instrument_fixture.h"

using namespace fennomar;

namespace {

double engineHeapBytes(const ToneEngine& e) {
    double bytes = 0;
    // waveA, waveB, their spares and sineTable, each with its pairs; the fade table and its pairs.
    bytes += 5.0 * static_cast<double>(tableFloats(e.waveCapacity)) * sizeof(float);
    bytes += static_cast<double>(tableFloats(e.fadeCapacity)) * sizeof(float);
    bytes += static_cast<double>(e.scanner.lineCapacity) * sizeof(float);
    bytes += 2.0 * static_cast<double>(e.levelDelayCapacity) * sizeof(float);  // the level delay's buffer and spare
    bytes += static_cast<double>(e.shaperSize) * sizeof(float);
    return bytes;
}

// Re-applies factory program k (index -1 always runs) at the given rate.
void applyProgramBench(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    TestInstrument t(rate);
    t.engine().program = &t.engine().bank[state.range(1)];
    for (auto _ : state) {
        applyProgram(t.instrument, -1);
        benchmark::DoNotOptimize(t.engine().waveA[0]);
    }
    state.SetLabel(t.engine().program->name);
    state.counters["heap_bytes"] = engineHeapBytes(t.engine());
}

void setupSampleRateBench(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    TestInstrument t(rate);
    for (auto _ : state) {
        t.setRate(rate);
        benchmark::DoNotOptimize(t.engine().fadeTable[0]);
    }
    state.counters["heap_bytes"] = engineHeapBytes(t.engine());
}

void applyParameterBench(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    const auto index = static_cast<uint32_t>(state.range(1));
    TestInstrument t(rate);
    float value = 0.25f;
    for (auto _ : state) {
        applyParameter(t.instrument, index, value);
        value = 1.0f - value;  // alternate between two settings
        benchmark::DoNotOptimize(t.engine().waveA[0]);
    }
    state.SetLabel(index == 0 ? "Window" : "LPF");
}

}  // namespace

BENCHMARK(applyProgramBench)
    ->ArgsProduct({{44100, 192000}, benchmark::CreateDenseRange(0, kBankSize - 1, 1)})
    ->ArgNames({"rate", "program"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(setupSampleRateBench)->Arg(44100)->Arg(192000)->ArgName("rate")->Unit(benchmark::kMicrosecond);
BENCHMARK(applyParameterBench)
    ->ArgsProduct({{44100, 192000}, {0, 5}})
    ->ArgNames({"rate", "index"})
    ->Unit(benchmark::kMicrosecond);
