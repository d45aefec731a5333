// The VST 3 form against the VST 2.4 form, each through its test host, on the same blocks
// (8, 1 and 0 keys held), and how long a block that carries a program-change parameter holds
// the audio thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/vst3_host.h"
#include "host/vst_host.h"

namespace {

using fennomar::host::vst3::NoteEvent;
using fennomar::host::vst3::ParamPoint;
using fennomar::host::vst3::Vst3Plugin;

constexpr int32_t kBlock = 512;
constexpr float kRate = 44100.0f;
// 64 blocks of 512 frames at 44.1 kHz last about 0.74 s, so the keys are struck again at that
// interval and the timed blocks keep meeting held notes.
constexpr int32_t kRetrigger = 64;  // blocks between the keys' note-offs and new note-ons
constexpr int16_t kKeys[8] = {48, 52, 55, 60, 64, 67, 71, 74};

void BM_Vst2FormBlock(benchmark::State& state) {
    std::string error;
    auto plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
    if (!plugin) return state.SkipWithError(error.c_str());
    plugin->start(kRate, kBlock);
    const auto keys = static_cast<int32_t>(state.range(0));
    fennomar::host::AudioBuffers buffers(2, kBlock);
    int32_t block = 0;
    for (auto _ : state) {
        // Block 0 passes this test too, so the first timed block already strikes the chord. With 0
        // keys no event is sent.
        if (keys > 0 && block % kRetrigger == 0) {
            std::vector<fennomar::host::MidiMessage> midi;
            for (int32_t k = 0; k < keys; ++k) midi.push_back({0, 0x80, uint8_t(kKeys[k]), 0});
            // The note-ons sit at frame 1, after the note-offs at frame 0, so each key is released
            // before it is struck again.
            for (int32_t k = 0; k < keys; ++k) midi.push_back({1, 0x90, uint8_t(kKeys[k]), 100});
            plugin->sendMidi(midi);
        }
        plugin->process(buffers, kBlock);
        ++block;
    }
    // Items are frames: an items-per-second figure of 44,100,000 would mean 1000 times real time.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Vst2FormBlock)->Arg(8)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Returns null after marking the run as skipped, so a caller only has to return before its timing
// loop. A failed load short-circuits the test, and start is never called on a null plugin.
std::unique_ptr<Vst3Plugin> startedBundle(benchmark::State& state) {
    std::string error;
    auto plugin = Vst3Plugin::load(FENNOMAR_VST3_BUNDLE, error);
    if (!plugin || !plugin->start(kRate, kBlock)) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return plugin;
}

std::vector<NoteEvent> retrigger(int32_t keys) {
    std::vector<NoteEvent> notes;
    for (int32_t k = 0; k < keys; ++k) notes.push_back({0, false, 0, kKeys[k], 0.0f});
    // Velocity is a fraction here; 100/127 matches the velocity 100 of the VST 2.4 case, keeping
    // the two forms on the same notes.
    for (int32_t k = 0; k < keys; ++k) notes.push_back({1, true, 0, kKeys[k], 100.0f / 127.0f});
    return notes;
}

void BM_Vst3FormBlock(benchmark::State& state) {
    auto plugin = startedBundle(state);
    if (!plugin) return;
    const auto keys = static_cast<int32_t>(state.range(0));
    const std::vector<NoteEvent> notes = retrigger(keys);
    const std::vector<NoteEvent> none;
    std::vector<float> left(kBlock), right(kBlock);
    int32_t block = 0;
    for (auto _ : state) {
        // Both lists are built before the loop and are const lvalues of one type, so the choice
        // between them copies no vector.
        plugin->process(left.data(), right.data(), kBlock, keys > 0 && block % kRetrigger == 0 ? notes : none, {});
        ++block;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Vst3FormBlock)->Arg(8)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Every block carries a program-change parameter to the next program, at frame 0, with eight
// keys sounding: the median, 99.9th percentile and longest process call (the audio thread's
// hold; the longest includes whatever the machine's scheduler adds).
void BM_Vst3ProgramChangeBlock(benchmark::State& state) {
    auto plugin = startedBundle(state);
    if (!plugin) return;
    const std::vector<NoteEvent> notes = retrigger(8);
    const std::vector<NoteEvent> none;
    std::vector<float> left(kBlock), right(kBlock);
    int32_t block = 0;
    std::vector<double> held;
    held.reserve(1 << 22);
    for (auto _ : state) {
        // The normalized value steps through sixteenths of the cycle: block 0 sends 1/15, block 14
        // sends 1.0, block 15 sends 0. Consecutive blocks therefore never repeat a value. Built
        // before the clock starts, so its allocation is not counted.
        const std::vector<ParamPoint> change{{0, 100, ((block + 1) % 16) / 15.0}};
        const auto begin = std::chrono::steady_clock::now();
        plugin->process(left.data(), right.data(), kBlock, block % kRetrigger == 0 ? notes : none, change);
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - begin;
        // Samples stop at the reserved capacity, so the vector never reallocates during the run;
        // later blocks still render but are not recorded.
        if (held.size() < held.capacity()) held.push_back(took.count());
        ++block;
    }
    if (held.empty()) return;
    std::sort(held.begin(), held.end());
    state.counters["longest_us"] = held.back();
    // Needs the sorted order. With 2000 samples this reads index 1998; the integer division keeps
    // the index below the size even for one sample.
    state.counters["p99.9_us"] = held[held.size() * 999 / 1000];
    state.counters["median_us"] = held[held.size() / 2];
    state.SetLabel("program change at frame 0 of every 512-frame block, 8 keys");
}
BENCHMARK(BM_Vst3ProgramChangeBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
