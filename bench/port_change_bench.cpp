// How long a port change made on the audio thread holds it: a format's Program port (or
// program-change parameter) reaches selectProgram, a parameter port setParam, both inside the
// audio thread's run call, which waits for the whole change. Each factory program and each
// parameter at 44.1 and 48 kHz; the time is the call alone, timed by hand, and the counters
// are the longest, the 99th percentile and the median call in microseconds (on a shared
// machine the longest also holds whatever preempted the call). A program change is timed from
// another program (the one after it), a parameter change between two settings. The storage
// benchmark reports what the delay lines' prepared storage costs per instance, as the
// allocator sized its blocks, and the instance's heap growth from construction to running.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "plugin/plugin_core.h"
#include "tests/unit/core_fixture.h"

using namespace fennomar;

namespace {

// Prepares before each iteration (untimed), then times change alone.
template <class Prepare, class Change>
void timeChanges(benchmark::State& state, Prepare prepare, Change change) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> calls;
    calls.reserve(1 << 16);
    for (auto _ : state) {
        prepare();
        const auto start = Clock::now();
        change();
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        if (calls.size() < calls.capacity()) calls.push_back(seconds * 1e6);
    }
    std::sort(calls.begin(), calls.end());
    state.counters["longest_us"] = calls.empty() ? 0.0 : calls.back();
    state.counters["p99_us"] = calls.empty() ? 0.0 : calls[calls.size() * 99 / 100];
    state.counters["median_us"] = calls.empty() ? 0.0 : calls[calls.size() / 2];
}

void BM_PortChangeProgram(benchmark::State& state) {
    auto running = std::make_unique<RunningCore>(static_cast<float>(state.range(0)));
    PluginCore& core = running->core;
    const auto program = static_cast<int32_t>(state.range(1));
    timeChanges(
        state, [&] { selectProgram(core, (program + 1) % kBankSize); }, [&] { selectProgram(core, program); });
    char name[32];
    programName(core, program, name, 24);
    state.SetLabel(name);
}

void BM_PortChangeParameter(benchmark::State& state) {
    auto running = std::make_unique<RunningCore>(static_cast<float>(state.range(0)));
    PluginCore& core = running->core;
    const auto index = static_cast<int32_t>(state.range(1));
    float value = 0.25f;
    timeChanges(
        state, [&] { value = 1.0f - value; }, [&] { setParam(core, index, value); });
    state.SetLabel(paramName(core, index));
}

size_t usable(void* block) { return block != nullptr ? malloc_usable_size(block) : 0; }

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_PreparedDelayStorage(benchmark::State& state) {
    const auto rate = static_cast<float>(state.range(0));
    size_t grown = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto running = std::make_unique<RunningCore>(rate);
        grown = heapInUse() - before;
        benchmark::DoNotOptimize(running.get());
    }
    RunningCore running(rate);
    const ToneEngine& e = *running.core.instrument.engine;
    const size_t levelDelay = usable(e.levelDelay.buffer) + usable(e.levelDelaySpare);
    state.counters["level_delay_bytes"] = static_cast<double>(levelDelay);
    state.counters["scanner_line_bytes"] = static_cast<double>(usable(e.scanner.line));
    state.counters["level_delay_entries"] = static_cast<double>(e.levelDelayCapacity);
    state.counters["instance_heap_bytes"] = static_cast<double>(grown);
}

}  // namespace

BENCHMARK(BM_PortChangeProgram)
    ->ArgsProduct({{44100, 48000}, benchmark::CreateDenseRange(0, kBankSize - 1, 1)})
    ->ArgNames({"rate", "program"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PortChangeParameter)
    ->ArgsProduct({{44100, 48000}, benchmark::CreateDenseRange(0, kParamCount - 1, 1)})
    ->ArgNames({"rate", "index"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreparedDelayStorage)->Arg(44100)->Arg(48000)->ArgName("rate")->Unit(benchmark::kMicrosecond);
