// Program and parameter changes that the audio thread makes through the plug-in layer: they
// allocate nothing, and a program selection queued at a frame offset sounds as the same
// selection made between blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core_fixture.h"
#include "plugin/plugin_core.h"
#include "tests/allocation_count.h"

using namespace fennomar;

namespace {

struct Stereo {
    explicit Stereo(int32_t frames) : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)) {}
    float* const* pointers(int32_t first = 0) {
        p[0] = left.data() + first;
        p[1] = right.data() + first;
        return p;
    }
    std::vector<float> left, right;
    float* p[2];
};

// A phrase's notes for block b: a chord that changes every few blocks, so that voices sound
// through the changes and some are released in them.
void queueNotes(PluginCore& core, int block) {
    const uint8_t key = static_cast<uint8_t>(40 + (block * 7) % 36);
    queueMidi(core, 3, 0x90, key, 100);
    queueMidi(core, 17, 0x90, static_cast<uint8_t>(key + 4), 90);
    if (block % 3 == 2) queueMidi(core, 60, 0x80, key, 0);
}

}  // namespace

// A selection queued at frame offset o of a block is applied after the frames before o, as
// selectProgram between two renders that end and start at o: the same bits, for every factory
// program at two rates, with offsets at the start and inside the block.
TEST(ProgramChange, QueuedSelectionSoundsAsSelectionBetweenBlocks) {
    constexpr int32_t kFrames = 256;
    for (float rate : {44100.0f, 48000.0f}) {
        for (int32_t offset : {0, 101}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, offset " << offset);
            RunningCore queued(rate), direct(rate);
            Stereo a(kFrames), b(kFrames);
            for (int block = 0; block < 2 * kBankSize + 2; ++block) {
                const int32_t program = (block * 5 + 1) % kBankSize;  // every program, never the same twice running
                // Queued in the order of their offsets, as a host hands them.
                if (offset == 0) {
                    ASSERT_TRUE(queueProgram(queued.core, offset, program));
                }
                queueNotes(queued.core, block);
                if (offset != 0) {
                    ASSERT_TRUE(queueProgram(queued.core, offset, program));
                }
                renderPlugin(queued.core, a.pointers(), 2, kFrames);

                queueNotes(direct.core, block);
                renderPlugin(direct.core, b.pointers(), 2, offset);  // the notes before the offset fall due here
                selectProgram(direct.core, program);
                renderPlugin(direct.core, b.pointers(offset), 2, kFrames - offset);
                ASSERT_EQ(currentProgram(queued.core), program);
                ASSERT_EQ(a.left, b.left) << "block " << block;
                ASSERT_EQ(a.right, b.right) << "block " << block;
            }
        }
    }
}

// Program changes from the audio thread (queued) and from the user-interface thread at once,
// while the audio thread renders, through a bank in which one program switches the scanner and
// the level delay off: each writer clears only storage that the audio thread is not reading
// (the ThreadSanitizer build runs this), and the output stays finite.
TEST(WritersOnBothThreads, ProgramChangesWhileRendering) {
    RunningCore running(48000.0f);
    PluginCore& core = running.core;
    ProgramRecord& quiet = core.instrument.engine->bank[6];
    quiet.bandMix = 0;
    quiet.levelDelayTime = 0;
    std::atomic<bool> finite{true}, started{false}, done{false};
    std::thread audio([&] {
        Stereo s(128);
        started = true;
        for (int block = 0; block < 300; ++block) {
            queueNotes(core, block);
            queueProgram(core, 64, block % 2 == 0 ? 6 : block % kBankSize);
            renderPlugin(core, s.pointers(), 2, 128);
            for (size_t i = 0; i < s.left.size(); ++i)
                if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) finite = false;
        }
        done = true;
    });
    while (!started) std::this_thread::yield();
    for (int change = 0; !done; ++change) {
        selectProgram(core, change % 3 == 0 ? 6 : (change * 5) % kBankSize);
        setParam(core, change % kParamCount, 0.5f);
    }
    audio.join();
    EXPECT_TRUE(finite.load());
}

#if defined(__SANITIZE_ADDRESS__)
namespace {

// The audio thread of a running core: it renders blocks with notes and between and inside
// them selects every program in the bank (queued at offsets, and directly), and sets every
// parameter (queued and directly), counting its allocations. Returns the count.
int playAndChange(PluginCore& core) {
    int counted = -1;
    std::thread audio([&core, &counted] {
        constexpr int32_t kFrames = 512;
        std::vector<float> left(kFrames), right(kFrames);
        float* outputs[2] = {left.data(), right.data()};
        allocation_count::onThisThread = true;  // the audio thread's allocations count
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t program = 0; program < kBankSize; ++program) {
                const int block = pass * kBankSize + program;
                queueNotes(core, block);
                queueProgram(core, 50, program);
                for (int32_t index = 0; index < kParamCount; ++index)
                    queueParameter(core, 100 + 30 * index, index,
                                   std::fmod(0.37f * static_cast<float>(block + index), 1.0f));
                queueProgram(core, 400, (program + 7) % kBankSize);
                renderPlugin(core, outputs, 2, kFrames);
                selectProgram(core, program);
                for (int32_t index = 0; index < kParamCount; ++index)
                    setParam(core, index,
                             std::fmod(0.61f * static_cast<float>(block) + 0.1f * static_cast<float>(index), 1.0f));
                renderPlugin(core, outputs, 2, kFrames);
            }
        }
        counted = allocation_count::marked.load();
        std::vector<int> probe(3);  // the hook sees this thread
        if (allocation_count::marked.load() == counted) counted = -1;
        allocation_count::onThisThread = false;
    });
    audio.join();
    return counted;
}
}  // namespace

// What the issue found from outside (a program change on the audio thread gave the delay lines
// fresh storage) at two rates: every factory program, and then a bank in which one program has
// its scanner and its level delay switched off, so that the next program starts both anew.
TEST(ProgramChange, AudioThreadChangesAllocateNothing) {
    ASSERT_TRUE(allocation_count::installed());
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        RunningCore running(rate);
        allocation_count::marked = 0;
        EXPECT_EQ(playAndChange(running.core), 0) << "factory bank";
        ProgramRecord& quiet = running.core.instrument.engine->bank[6];
        quiet.bandMix = 0;
        quiet.levelDelayTime = 0;
        allocation_count::marked = 0;
        EXPECT_EQ(playAndChange(running.core), 0) << "scanner and level delay off in one program";
    }
}
#endif
