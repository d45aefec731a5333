// Cost of silence: 512-frame blocks at 44.1 kHz with every voice free, through renderBlock on
// an Instrument. The chain settled (the product's form) and forced to work in full; twenty idle
// instances rendered together against one; the sweep's jump over a block against its plain
// frame-by-frame advance.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <vector>

#include "dsp/scanner.h"
#include "engine/block_renderer.h"
#include "engine/settled_chain.h"
#include "tests/unit/instrument_fixture.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr float kRate = 44100.0f;

void reportRate(benchmark::State& state, double framesPerIteration) {
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.counters["rt_factor"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    state.counters["ns_per_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// An instance on program, its chain settled (or forced to work in full) after a chord that has
// rung out.
std::unique_ptr<TestInstrument> idleInstance(int program, bool full, std::vector<float>& left,
                                             std::vector<float>& right) {
    auto t = std::make_unique<TestInstrument>(kRate);
    fennomar::applyProgram(t->instrument, program);
    fennomar::forceFullWork(t->engine(), full);
    float* outputs[2] = {left.data(), right.data()};
    for (int16_t key : {48, 55, 64}) fennomar::handleMidi(t->instrument, 0x90, key, 100);
    for (int i = 0; i < 20; ++i) fennomar::renderBlock(t->instrument, outputs, kBlock);
    for (int16_t key : {48, 55, 64}) fennomar::handleMidi(t->instrument, 0x80, key, 0);
    for (int i = 0; i < 400 && !fennomar::chainSettled(t->engine()); ++i)
        fennomar::renderBlock(t->instrument, outputs, kBlock);
    for (int i = 0; i < 4; ++i) fennomar::renderBlock(t->instrument, outputs, kBlock);
    return t;
}

// The chain alone with every voice free: range(0) the program, range(1) 1 to force full work.
void BM_SilentChain(benchmark::State& state) {
    const bool full = state.range(1) != 0;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    auto t = idleInstance(static_cast<int>(state.range(0)), full, left, right);
    if (!full && !fennomar::chainSettled(t->engine())) {
        state.SkipWithError("the chain did not settle");
        return;
    }
    for (auto _ : state) {
        fennomar::renderBlock(t->instrument, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportRate(state, kBlock);
    state.SetLabel(full ? "full work" : "settled");
}
BENCHMARK(BM_SilentChain)->ArgNames({"program", "full"})->Args({0, 0})->Args({0, 1})->Args({15, 0})->Args({15, 1});

// The factory programs whose chain settles soon after a chord at 44.1 kHz (in 9 and 13 the
// filters keep a cycle near 1e-24 going, 12 takes some ten seconds).
constexpr int kSettling[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 14, 15};

// range(0) idle instances on those programs, each rendering its block in turn (a session's
// idle tracks): the figure is real time for the whole set. range(1) 1 forces full work.
void BM_IdleInstances(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const bool full = state.range(1) != 0;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    std::vector<std::unique_ptr<TestInstrument>> instances;
    for (size_t i = 0; i < count; ++i)
        instances.push_back(idleInstance(kSettling[i % std::size(kSettling)], full, left, right));
    for (auto _ : state) {
        for (auto& t : instances) {
            fennomar::renderBlock(t->instrument, outputs, kBlock);
            benchmark::DoNotOptimize(left.data());
        }
    }
    reportRate(state, kBlock);
    state.SetLabel(full ? "full work" : "settled");
}
BENCHMARK(BM_IdleInstances)->ArgNames({"instances", "full"})->Args({1, 0})->Args({20, 0})->Args({1, 1})->Args({20, 1});

// The sweep over one block: the jump (range(0) 1) against the frame-by-frame advance.
void BM_SweepOverBlock(benchmark::State& state) {
    const bool jump = state.range(0) != 0;
    const float increment = 5.0f / kRate;
    float phase = 0.0f;
    for (auto _ : state) {
        if (jump) {
            phase = fennomar::sweepPhaseAfter(phase, increment, 1.0f, kBlock);
        } else {
            for (int32_t i = 0; i < kBlock; ++i) phase = fennomar::sweepPhase(phase, increment, 1.0f);
        }
        benchmark::DoNotOptimize(phase);
    }
    reportRate(state, kBlock);
}
BENCHMARK(BM_SweepOverBlock)->ArgNames({"jump"})->Arg(0)->Arg(1);

}  // namespace
