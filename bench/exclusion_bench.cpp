// How long each writer holds the engine exclusion (editorBusy raised), which is how long the
// audio thread may be kept out of the engine or skip a sub-block: a program change, a
// "Window" change, the two chunks and a rate change, at 44.1 and 192 kHz. A watcher thread
// spins on the flag and times every window it sees; the counters are the longest and the
// median window in microseconds. The benchmark's own time is the whole call on the calling
// thread (build outside the exclusion included), timed by hand: between two calls the loop
// leaves a gap of a few microseconds so that the watcher sees each window on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/qel_vst.h"
#include "tone/wave_builder.h"

using namespace fennomar;

namespace {

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

std::unique_ptr<qelVst> startedEffect(float rate) {
    auto effect = std::make_unique<qelVst>(hostCallback);
    effect->setSampleRate(rate);
    effect->setBlockSize(512);
    effect->resume();
    return effect;
}

// Times every stretch during which editorBusy is raised.
class WindowWatcher {
public:
    explicit WindowWatcher(const BusyFlags& flags) : flags_(flags), thread_([this] { run(); }) {}
    ~WindowWatcher() { stop(); }

    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
    }

    // Longest, 99.9th percentile and median window in microseconds (0 when none was seen).
    // The longest also catches a writer that the system preempted inside its window.
    void report(benchmark::State& state) {
        stop();
        std::sort(windows_.begin(), windows_.end());
        auto at = [&](double fraction) {
            if (windows_.empty()) return 0.0;
            return windows_[static_cast<size_t>(fraction * static_cast<double>(windows_.size() - 1))];
        };
        state.counters["longest_window_us"] = at(1.0);
        state.counters["p999_window_us"] = at(0.999);
        state.counters["median_window_us"] = at(0.5);
        state.counters["windows"] = static_cast<double>(windows_.size());
    }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        windows_.reserve(1 << 20);
        while (!stop_.load(std::memory_order_relaxed)) {
            if (flags_.editorBusy.load(std::memory_order_relaxed) == 0) continue;
            const auto start = Clock::now();
            while (flags_.editorBusy.load(std::memory_order_relaxed) != 0 && !stop_.load(std::memory_order_relaxed)) {}
            const auto end = Clock::now();
            if (windows_.size() < windows_.capacity())
                windows_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }

    const BusyFlags& flags_;
    std::atomic<bool> stop_{false};
    std::vector<double> windows_;
    std::thread thread_;
};

// Runs call once per iteration and times it; then waits a few microseconds.
template <class Call>
void timeEach(benchmark::State& state, Call call) {
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        call();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        while (Clock::now() - end < std::chrono::microseconds(5)) {}
    }
}

// A legal record whose waves cost the most to draw: every component of both waves a harmonic
// stack of as many sines as the builder draws, in 30 segments, its first partial at frequency
// periods per segment (1: small sine arguments; 1e6: beyond a short argument reduction; 1e36:
// near the top of the single-precision range, still finite).
ProgramRecord heaviestRecord(const ProgramRecord& model, float frequency) {
    ProgramRecord record = model;
    for (WaveComponent& c : record.components) {
        c.shape = HarmonicStack;
        c.repeats = 30;
        c.gain = 0.5f;
        c.p1 = frequency;
        c.p2 = frequency * 0.001f + 1.0f;
        c.p3 = static_cast<float>(kMaxStackSines);
    }
    std::strcpy(record.name, "Heaviest");
    return record;
}

void BM_ExclusionProgramChange(benchmark::State& state) {
    auto effect = startedEffect(static_cast<float>(state.range(0)));
    WindowWatcher watcher(effect->core.busy);
    int32_t program = 0;
    timeEach(state, [&] {
        program = (program + 1) % kBankSize;
        effect->setProgram(program);
    });
    watcher.report(state);
    state.SetLabel("setProgram through the factory bank");
}
BENCHMARK(BM_ExclusionProgramChange)
    ->Arg(44100)
    ->Arg(192000)
    ->ArgName("rate")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The worst legal program change: two programs whose waves are all harmonic stacks at the
// bound. Its time is what a program change can cost the calling thread at most.
void BM_ExclusionHeaviestProgramChange(benchmark::State& state) {
    auto effect = startedEffect(static_cast<float>(state.range(0)));
    static const float kFrequencies[3] = {1.0f, 1.0e6f, 1.0e36f};
    const float frequency = kFrequencies[state.range(1)];
    const ProgramRecord record = heaviestRecord(effect->core.instrument.engine->bank[0], frequency);
    for (int32_t slot : {4, 5}) {
        effect->setProgram(slot);
        effect->setChunk(const_cast<ProgramRecord*>(&record), kRecordSize, true);
    }
    WindowWatcher watcher(effect->core.busy);
    int32_t program = 4;
    timeEach(state, [&] {
        program = program == 4 ? 5 : 4;
        effect->setProgram(program);
    });
    watcher.report(state);
    state.counters["sines_per_stack"] = kMaxStackSines;
    state.counters["p1"] = frequency;
    state.SetLabel("setProgram between two programs of harmonic stacks at the bound");
}
BENCHMARK(BM_ExclusionHeaviestProgramChange)
    ->ArgsProduct({{44100, 192000}, {0, 1, 2}})
    ->ArgNames({"rate", "arguments"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_ExclusionWindowChange(benchmark::State& state) {
    auto effect = startedEffect(static_cast<float>(state.range(0)));
    WindowWatcher watcher(effect->core.busy);
    float value = 0.25f;
    timeEach(state, [&] {
        value = 1.0f - value;
        effect->setParameter(0, value);
    });
    watcher.report(state);
    state.SetLabel("setParameter(\"Window\"): wave A anew");
}
BENCHMARK(BM_ExclusionWindowChange)
    ->Arg(44100)
    ->Arg(192000)
    ->ArgName("rate")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// getChunk, then setChunk with the same bytes or, every other time, with a current record that
// differs in its "Window" byte (a chunk that brings a new record for the current program).
void BM_ExclusionChunk(benchmark::State& state) {
    const bool single = state.range(0) != 0;
    const bool newRecord = state.range(1) != 0;
    auto effect = startedEffect(44100.0f);
    WindowWatcher watcher(effect->core.busy);
    std::vector<unsigned char> copy(kRecordSize * kBankSize);
    bool toggle = false;
    timeEach(state, [&] {
        void* data = nullptr;
        const int32_t size = effect->getChunk(&data, single);
        std::memcpy(copy.data(), data, static_cast<size_t>(size));
        toggle = !toggle;
        if (newRecord) copy[offsetof(ProgramRecord, window)] = toggle ? 80 : 22;
        benchmark::DoNotOptimize(effect->setChunk(copy.data(), size, single));
    });
    watcher.report(state);
    state.SetLabel(std::string(single ? "getChunk + setChunk, one program" : "getChunk + setChunk, the bank") +
                   (newRecord ? ", a new current record" : ", the same bytes"));
}
BENCHMARK(BM_ExclusionChunk)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"single", "new_record"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Alternates between two rates; with both the same, the host resends the rate it has.
void BM_ExclusionRateChange(benchmark::State& state) {
    const float first = static_cast<float>(state.range(0));
    const float second = static_cast<float>(state.range(1));
    auto effect = startedEffect(first);
    WindowWatcher watcher(effect->core.busy);
    bool toggle = false;
    timeEach(state, [&] {
        toggle = !toggle;
        effect->setSampleRate(toggle ? second : first);
    });
    watcher.report(state);
    state.SetLabel(first == second ? "setSampleRate with the rate it has" : "setSampleRate between two rates");
}
BENCHMARK(BM_ExclusionRateChange)
    ->Args({44100, 48000})
    ->Args({96000, 192000})
    ->Args({44100, 44100})
    ->ArgNames({"rate", "other"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
