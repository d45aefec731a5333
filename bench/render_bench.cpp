// Cost of rendering: 512-frame blocks at 44.1 kHz with 0, 1 and 8 keys held, through
// renderBlock on an Instrument and through the plug-in's processReplacing. With 0 keys the
// figure is the block chain alone, settled (silence_bench.cpp has it in full work too);
// ns_per_voice_sample is ns_per_frame / keys, chain included.
// Instruction counts (repeatable on a loaded machine) come from running one case under
// valgrind --tool=callgrind, e.g. --benchmark_filter=RenderBlock/8 --benchmark_min_time=0.01.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/block_renderer.h"
#include "engine/settled_chain.h"
#include "host/vst_host.h"
#include "tests/unit/instrument_fixture.h"

namespace {

constexpr int32_t kBlock = 512;
constexpr float kRate = 44100.0f;
constexpr int16_t kKeys[8] = {40, 47, 52, 56, 59, 64, 71, 76};

// The path that ran and why: the automatic choice's reason, or that the path was forced.
std::string pathLabel() {
    const fennomar::ProcessorPaths& p = fennomar::processorPaths();
    const fennomar::VoicePath path = fennomar::voicePathInUse();
    return std::string("path ") + fennomar::pathName(path) +
           (fennomar::voicePathForced()
                ? std::string(" (forced; by itself ") + fennomar::pathName(p.automatic) + ": " + p.reason + ")"
                : std::string(" (") + p.reason + ")");
}

// Frames per second as a real-time factor, and nanoseconds per frame and per voice-sample.
void reportRates(benchmark::State& state, int voices) {
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.counters["rt_factor"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (voices > 0)
        state.counters["ns_per_voice_sample"] =
            benchmark::Counter(frames * voices * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RenderBlock(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    TestInstrument t(kRate);
    for (int i = 0; i < voices; ++i) fennomar::handleMidi(t.instrument, 0x90, kKeys[i], 100);
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        fennomar::renderBlock(t.instrument, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    int sounding = 0;
    for (const auto& v : t.engine().voices) sounding += v.state != fennomar::Free;
    if (sounding != voices) state.SkipWithError("voices stopped sounding");
    reportRates(state, voices);
    state.SetLabel(pathLabel() + (voices <= 2 ? ", its few-voice lanes for up to two voices" : ""));
}
BENCHMARK(BM_RenderBlock)->Arg(0)->Arg(1)->Arg(8);

// The block chain alone (0 keys) on factory programs whose level delay holds more than one
// entry at 44.1 kHz (10, 11 and 13 a few entries, 15 twenty-two) and on program 0 at 96 kHz
// (two entries): the delay's running sum in the fused loop, its reads in a pass of their own.
void BM_RenderChainProgram(benchmark::State& state) {
    const auto program = static_cast<int32_t>(state.range(0));
    const float rate = state.range(1) != 0 ? static_cast<float>(state.range(1)) : kRate;
    TestInstrument t(rate);
    fennomar::applyProgram(t.instrument, program);
    fennomar::forceFullWork(t.engine(), true);  // the chain itself, not its settled form
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        fennomar::renderBlock(t.instrument, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportRates(state, 0);
}
BENCHMARK(BM_RenderChainProgram)->Args({10, 0})->Args({11, 0})->Args({13, 0})->Args({15, 0})->Args({0, 96000});

// The block chain alone (0 keys, program 0, full work) over sub-blocks of range(0) frames: the
// lengths that are not whole runs (a host's odd block, a block cut at an event), where the
// pipeline's fill and drain weigh most. range(1) forces a path (1 scalar, 2 baseline, 3 AVX2,
// 4 AVX-512; 0 the automatic choice), so that every form of the chain's lane passes is timed.
void BM_RenderChainLength(benchmark::State& state) {
    const auto frames = static_cast<int32_t>(state.range(0));
    const auto path = static_cast<fennomar::VoicePath>(state.range(1));
    if (path != fennomar::VoicePath::Automatic && !fennomar::voicePathAvailable(path)) {
        state.SkipWithError((std::string("the processor has no ") + fennomar::pathName(path) + " path").c_str());
        return;
    }
    fennomar::forceVoicePath(path);
    TestInstrument t(kRate);
    fennomar::forceFullWork(t.engine(), true);
    std::vector<float> left(static_cast<size_t>(frames)), right(left.size());
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        fennomar::renderBlock(t.instrument, outputs, frames);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetLabel(pathLabel());
    fennomar::forceVoicePath(fennomar::VoicePath::Automatic);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderChainLength)
    ->ArgNames({"frames", "path"})
    ->ArgsProduct({{64, 129, 160, 200, 300, 512, 600, 1000}, {0}})
    ->ArgsProduct({{129, 512}, {1, 2, 3, 4}});

// 8 keys held through each path in turn (1 scalar, 2 baseline, 3 AVX2 and 4 AVX-512 where the
// processor has them): the same bits at different speeds.
void BM_RenderBlockPath(benchmark::State& state) {
    const auto path = static_cast<fennomar::VoicePath>(state.range(0));
    if (!fennomar::voicePathAvailable(path)) {
        state.SkipWithError((std::string("the processor has no ") + fennomar::pathName(path) + " path").c_str());
        return;
    }
    fennomar::forceVoicePath(path);
    TestInstrument t(kRate);
    for (int16_t key : kKeys) fennomar::handleMidi(t.instrument, 0x90, key, 100);
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        fennomar::renderBlock(t.instrument, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel(pathLabel());
    fennomar::forceVoicePath(fennomar::VoicePath::Automatic);
    reportRates(state, 8);
}
BENCHMARK(BM_RenderBlockPath)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

// 8 keys struck, held for 40 blocks (0.46 s), released, and struck again after the release
// has rung out: attacks, decays and released voices instead of long sustained ones.
void BM_RenderPhrase(benchmark::State& state) {
    TestInstrument t(kRate);
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    int block = 0;
    for (auto _ : state) {
        if (block % 48 == 0)
            for (int16_t key : kKeys)
                fennomar::handleMidi(t.instrument, 0x90, key, static_cast<int16_t>(60 + key % 60));
        if (block % 48 == 40)
            for (int16_t key : kKeys) fennomar::handleMidi(t.instrument, 0x80, key, 0);
        ++block;
        fennomar::renderBlock(t.instrument, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportRates(state, 8);
}
BENCHMARK(BM_RenderPhrase);

void BM_ProcessReplacing(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    if (!plugin) {
        state.SkipWithError(error.c_str());
        return;
    }
    plugin->start(kRate, kBlock);
    std::vector<fennomar::host::MidiMessage> notes;
    for (int i = 0; i < voices; ++i) notes.push_back({0, 0x90, static_cast<uint8_t>(kKeys[i]), 100});
    if (!notes.empty()) plugin->sendMidi(notes);
    fennomar::host::AudioBuffers buffers(2, kBlock);
    for (auto _ : state) {
        plugin->process(buffers, kBlock);
        benchmark::DoNotOptimize(buffers.channel(0).data());
    }
    reportRates(state, voices);
}
BENCHMARK(BM_ProcessReplacing)->Arg(0)->Arg(1)->Arg(8);

}  // namespace
