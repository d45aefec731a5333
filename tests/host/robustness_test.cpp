// Records with any bytes behind a valid header, and a host that changes the engine from one
// thread while another renders.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <random>
#include <thread>

#include "plugin_fixture.h"
#include "tests/allocation_count.h"

namespace {

constexpr size_t kRecord = 328;

bool allFinite(const fennomar::host::AudioBuffers& buffers, int frames) {
    for (int c = 0; c < buffers.channels(); ++c)
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(buffers.channel(c)[static_cast<size_t>(i)])) return false;
    return true;
}

void fillFloats(std::vector<uint8_t>& record, float value) {
    for (size_t offset : {80, 92, 96}) std::memcpy(record.data() + offset, &value, 4);
    for (size_t component = 0; component < 4; ++component)
        for (size_t field = 0; field < 8; ++field)
            std::memcpy(record.data() + 100 + component * 36 + 4 + field * 4, &value, 4);
}

// Hostile programs: extremes of every field, non-finite floats and random bytes, each behind
// the header of a valid record.
std::vector<std::vector<uint8_t>> hostileRecords(const std::vector<uint8_t>& model, int randomCount) {
    std::vector<std::vector<uint8_t>> records;
    const std::vector<uint8_t> header(model.begin(), model.begin() + 44);
    auto withHeader = [&](std::vector<uint8_t> record) {
        std::memcpy(record.data(), header.data(), 44);
        records.push_back(record);
    };
    for (uint8_t fill : {0x00, 0x7F, 0x80, 0xFF, 0x01, 0x64, 0x9C}) withHeader(std::vector<uint8_t>(kRecord, fill));
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              3.0e38f,
                              -3.0e38f,
                              1e-38f,
                              0.0f,
                              2.0e9f};
    for (float special : specials) {
        std::vector<uint8_t> record(model.begin(), model.begin() + kRecord);
        fillFloats(record, special);
        withHeader(record);
    }
    std::mt19937 random(20261218);
    for (int i = 0; i < randomCount; ++i) {
        std::vector<uint8_t> record(kRecord);
        for (uint8_t& byte : record) byte = static_cast<uint8_t>(random());
        // Half of them keep plausible shapes so that the builders run their shape code.
        if (i % 2 == 0)
            for (size_t component = 0; component < 4; ++component)
                record[100 + component * 36] = static_cast<uint8_t>(1 + random() % 5);
        withHeader(record);
    }
    return records;
}

void playChord(fennomar::host::Plugin& plugin, fennomar::host::AudioBuffers& buffers, int blocks) {
    plugin.sendMidi({{0, 0x90, 40, 127},
                     {3, 0x90, 64, 60},
                     {7, 0x90, 76, 1},
                     {9, 0x90, 127, 100},
                     {11, 0xE0, 0, 127},
                     {13, 0xB0, 7, 127}});
    for (int b = 0; b < blocks; ++b) {
        if (b == blocks / 2) plugin.sendMidi({{0, 0x80, 40, 0}, {1, 0x80, 64, 0}, {2, 0xB0, 123, 0}});
        plugin.process(buffers, buffers.frames());
        ASSERT_TRUE(allFinite(buffers, buffers.frames())) << "block " << b;
    }
}

TEST_F(PluginTest, HostileRecordsPlayFinite) {
    fennomar::host::AudioBuffers buffers(2, 512);
    for (float rate : {44100.0f, 22050.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        plugin->suspend();
        plugin->setSampleRate(rate);
        plugin->setBlockSize(512);
        plugin->resume();
        const std::vector<uint8_t> bank = plugin->getChunk(false);
        const auto records = hostileRecords(bank, rate == 44100.0f ? 300 : 40);
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            plugin->setProgram(5);
            ASSERT_EQ(plugin->setChunk(records[i].data(), kRecord, true), static_cast<intptr_t>(kRecord));
            plugin->setProgram(4);
            plugin->setProgram(5);  // applies the hostile record
            for (int32_t p = 0; p < 6; ++p) plugin->getParameter(p);
            playChord(*plugin, buffers, 4);
            if (HasFatalFailure()) return;
        }
        plugin->setChunk(bank.data(), bank.size(), false);
    }
}

// A host's two threads at once: the audio thread delivers events (notes, the controllers that
// write the current program, volume, bend), renders and automates parameters between blocks;
// the user-interface thread changes programs, chunks, parameters and the rate, and reads
// parameters and chunks. Under ThreadSanitizer this is the race test.
TEST(Concurrency, EngineChangesWhileTheAudioThreadRenders) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 256);
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> finite{true};

    auto audio = std::async(std::launch::async, [&] {
        fennomar::host::AudioBuffers buffers(2, 256);
        std::mt19937 random(1);
        while (!stop) {
            const uint8_t key = static_cast<uint8_t>(30 + random() % 60);
            const auto value = static_cast<uint8_t>(random() % 128);
            plugin->sendMidi({{static_cast<int32_t>(random() % 256), 0x90, key, 100},
                              {static_cast<int32_t>(random() % 256), 0x80, static_cast<uint8_t>(key - 12), 0},
                              {static_cast<int32_t>(random() % 256), 0xB0, 20, value},
                              {static_cast<int32_t>(random() % 256), 0xB0, 21, value},
                              {static_cast<int32_t>(random() % 256), 0xB0, 7, value},
                              {static_cast<int32_t>(random() % 256), 0xE0, 0, value}});
            plugin->process(buffers, 256);
            if (!allFinite(buffers, 256)) finite = false;
            // Hosts also automate parameters from the audio thread between blocks.
            plugin->setParameter(static_cast<int32_t>(random() % 6), static_cast<float>(random() % 1000) / 999.0f);
            ++blocks;
        }
    });
    auto editor = std::async(std::launch::async, [&] {
        std::mt19937 random(2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        long changes = 0;
        while (std::chrono::steady_clock::now() < end) {
            switch (random() % 9) {
            case 0:
                plugin->setParameter(static_cast<int32_t>(random() % 6), static_cast<float>(random() % 1000) / 999.0f);
                break;
            case 1: plugin->setProgram(static_cast<int32_t>(random() % 16)); break;
            case 2: plugin->setChunk(bank.data(), bank.size(), false); break;
            case 3: plugin->setChunk(bank.data() + kRecord * (random() % 16), kRecord, true); break;
            case 4: {
                const int32_t index = static_cast<int32_t>(random() % 6);
                plugin->getParameter(index);
                plugin->paramDisplay(index);
                break;
            }
            case 5: {
                const std::vector<uint8_t> chunk = plugin->getChunk(random() % 2 == 0);
                if (chunk.size() != kRecord && chunk.size() != bank.size()) return -1L;
                break;
            }
            case 6: plugin->setSampleRate(44100.0f); break;  // the rate it has
            case 7: plugin->setSampleRate(random() % 2 == 0 ? 48000.0f : 44100.0f); break;
            default: plugin->programName(); break;
            }
            ++changes;
        }
        return changes;
    });
    const bool editorDone = editor.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    stop = true;
    const bool audioDone = audio.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!editorDone || !audioDone) {
        ADD_FAILURE() << "deadlock: the engine exclusion never let one side through";
        std::_Exit(1);
    }
    EXPECT_GT(editor.get(), 100);
    EXPECT_GT(blocks.load(), 100);
    EXPECT_TRUE(finite.load());
}

// Hosts create and close instances on several threads at once (a session load). The library
// is loaded first, as a host loads it once and calls its entry point from any thread.
TEST(Concurrency, InstancesOnSeveralThreads) {
    auto first = loadFennomar();
    ASSERT_NE(first, nullptr);
    std::vector<std::future<bool>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::async(std::launch::async, [t] {
            for (int i = 0; i < 5; ++i) {
                auto plugin = loadFennomar();
                if (plugin == nullptr) return false;
                plugin->start(t % 2 == 0 ? 44100.0f : 48000.0f, 128);
                plugin->setProgram((t + i) % 16);
                fennomar::host::AudioBuffers buffers(2, 128);
                plugin->sendMidi({{0, 0x90, 60, 100}});
                plugin->process(buffers, 128);
                if (!allFinite(buffers, 128)) return false;
                plugin->close();
            }
            return true;
        }));
    }
    for (auto& thread : threads) EXPECT_TRUE(thread.get());
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// What the host's audio thread calls, processEvents and processReplacing, allocates nothing:
// the events, buffers and pointer arrays are made before the hooks go in, and the calls go
// straight to the effect's record. The sanitizer's allocator sees the plug-in's allocations too.
TEST_F(RunningPluginTest, AudioThreadCallsAllocateNothing) {
    constexpr int kEvents = 64;
    constexpr int32_t kFrames = 512;
    std::vector<vst::VstMidiEvent> midi(kEvents);
    std::vector<uint8_t> list(sizeof(vst::VstEvents) + kEvents * sizeof(vst::VstEvent*));
    auto* events = reinterpret_cast<vst::VstEvents*>(list.data());
    fennomar::host::AudioBuffers outputs(2, kFrames), inputs(2, kFrames);
    vst::AEffect* e = effect();
    ASSERT_TRUE(allocation_count::installed());
    allocation_count::all = 0;
    for (int block = 0; block < 40; ++block) {
        events->numEvents = kEvents;
        for (int i = 0; i < kEvents; ++i) {
            vst::VstMidiEvent& m = midi[static_cast<size_t>(i)];
            m = vst::VstMidiEvent{};
            m.type = vst::kVstMidiType;
            m.byteSize = sizeof m;
            m.deltaFrames = (i * 37 + block) % kFrames;
            const int kind = (i + block) % 4;
            const char key = static_cast<char>(36 + (i * 5 + block) % 48);
            m.midiData[0] = static_cast<char>(kind == 0 ? 0x90 : kind == 1 ? 0x80 : kind == 2 ? 0xE0 : 0xB0);
            m.midiData[1] = kind == 3 ? 7 : key;
            m.midiData[2] = static_cast<char>(20 + (i * 13) % 100);
            events->events[i] = reinterpret_cast<vst::VstEvent*>(&m);
        }
        e->dispatcher(e, vst::effProcessEvents, 0, 0, events, 0.0f);
        e->processReplacing(e, inputs.pointers(), outputs.pointers(), kFrames);
    }
    const int counted = allocation_count::all.load();
    std::vector<int> probe(3);  // the hook itself works
    const int afterProbe = allocation_count::all.load();
    EXPECT_EQ(counted, 0);
    EXPECT_GT(afterProbe, counted);
}
#endif
