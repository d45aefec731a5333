// The shared plug-in layer's events at frame offsets: a parameter value or program selection
// queued inside a block sounds exactly as the same change made between two blocks split there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core_fixture.h"
#include "plugin/plugin_core.h"

using namespace fennomar;

namespace {

// A running core that keeps what it rendered.
struct Core : RunningCore {
    using RunningCore::RunningCore;

    // Renders frames onto the end of left and right.
    void render(int32_t frames) {
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        float* outputs[2] = {l.data(), r.data()};
        renderPlugin(core, outputs, 2, frames);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }

    std::vector<float> left, right;
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

enum class Change { Parameter, Program };

struct Case {
    float rate;
    Change change;
    int32_t index;  // parameter or program
    float value;
    int32_t offset;  // frame of the change inside the second block
};

}  // namespace

TEST(PluginEvents, ChangesAtFrameOffsetsSoundAsChangesBetweenBlocks) {
    const Case cases[] = {
        {44100.0f, Change::Parameter, 0, 0.8f, 137},  {48000.0f, Change::Parameter, 1, 0.1f, 1},
        {44100.0f, Change::Parameter, 4, 0.6f, 300},  {48000.0f, Change::Parameter, 5, 0.25f, 511},
        {44100.0f, Change::Program, 7, 0.0f, 77},     {48000.0f, Change::Program, 13, 0.0f, 0},
        {44100.0f, Change::Parameter, 3, 0.95f, 512}, {44100.0f, Change::Program, 2, 0.0f, 9999},
    };
    constexpr int32_t kBlock = 512;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " index " << c.index << " offset " << c.offset);
        auto queued = std::make_unique<Core>(c.rate);
        auto split = std::make_unique<Core>(c.rate);
        for (Core* k : {queued.get(), split.get()}) {
            ASSERT_TRUE(queueMidi(k->core, 3, 0x90, 52, 100));
            ASSERT_TRUE(queueMidi(k->core, 40, 0x90, 59, 80));
            k->render(kBlock);
        }
        if (c.change == Change::Parameter)
            ASSERT_TRUE(queueParameter(queued->core, c.offset, c.index, c.value));
        else
            ASSERT_TRUE(queueProgram(queued->core, c.offset, c.index));
        queued->render(kBlock);

        // An offset at or beyond the block applies after the whole block.
        const int32_t at = c.offset < kBlock ? c.offset : kBlock;
        split->render(at);
        if (c.change == Change::Parameter)
            setParam(split->core, c.index, c.value);
        else
            selectProgram(split->core, c.index);
        split->render(kBlock - at);

        for (Core* k : {queued.get(), split.get()}) k->render(kBlock);
        ASSERT_NE(std::count(queued->left.begin(), queued->left.end(), 0.0f), static_cast<long>(queued->left.size()));
        EXPECT_TRUE(sameBits(queued->left, split->left));
        EXPECT_TRUE(sameBits(queued->right, split->right));
        EXPECT_EQ(currentProgram(queued->core), currentProgram(split->core));
        for (int32_t p = 0; p < kParamCount; ++p)
            EXPECT_EQ(paramValue(queued->core, p, nullptr), paramValue(split->core, p, nullptr));
    }
}

TEST(PluginEvents, RefusesWhatNoBlockCanApply) {
    Core k(44100.0f);
    EXPECT_FALSE(queueParameter(k.core, 0, -1, 0.5f));
    EXPECT_FALSE(queueParameter(k.core, 0, kParamCount, 0.5f));
    EXPECT_FALSE(queueProgram(k.core, 0, -1));
    EXPECT_FALSE(queueProgram(k.core, 0, kBankSize));
    suspendPlugin(k.core);
    EXPECT_FALSE(queueMidi(k.core, 0, 0x90, 60, 100));
    EXPECT_FALSE(queueParameter(k.core, 0, 0, 0.5f));
    EXPECT_EQ(k.core.eventQueue.count, 0);
}

// A program selected on the audio thread while another thread's writer builds waits for
// nothing: the block renders whole with the old program, and the selection (with the events
// after it) applies at the start of the next block, sounding as a selection between blocks.
TEST(PluginEvents, AProgramSelectionHeldWhileAWriterBuildsAppliesAtTheNextBlock) {
    Core queued(44100.0f), split(44100.0f);
    for (Core* k : {&queued, &split}) {
        ASSERT_TRUE(queueMidi(k->core, 3, 0x90, 52, 100));
        k->render(512);
    }
    ASSERT_TRUE(tryBeginWriting(queued.core.busy));  // another thread's writer, as far as the block knows
    ASSERT_TRUE(queueProgram(queued.core, 100, 9));
    ASSERT_TRUE(queueMidi(queued.core, 200, 0x90, 59, 90));
    queued.render(512);
    EXPECT_EQ(currentProgram(queued.core), 0);
    EXPECT_EQ(queued.core.eventQueue.count, 2);
    endWritingFlag(queued.core.busy);
    queued.render(512);
    EXPECT_EQ(currentProgram(queued.core), 9);
    EXPECT_EQ(queued.core.eventQueue.count, 0);

    split.render(512);
    selectProgram(split.core, 9);
    ASSERT_TRUE(queueMidi(split.core, 0, 0x90, 59, 90));
    split.render(512);
    for (Core* k : {&queued, &split}) k->render(512);
    EXPECT_TRUE(sameBits(queued.left, split.left));
    EXPECT_TRUE(sameBits(queued.right, split.right));
}

// The block driver writes every frame of every output whatever the buffers held: the first two
// as the engine renders them (the same bits as into zeroed buffers), the others and any frame
// that is not rendered (an engine change in progress, a suspended core) +0. The buffers start
// as NaN; blocks of 2048 frames run in two sub-blocks.
TEST(PluginEvents, EveryOutputFrameIsWrittenWhateverTheBuffersHeld) {
    enum class Setup { Playing, Settled, EngineChange, Suspended };
    constexpr int32_t kFrames = 2048;
    constexpr int kOutputs = 4;
    for (Setup setup : {Setup::Playing, Setup::Settled, Setup::EngineChange, Setup::Suspended}) {
        SCOPED_TRACE(testing::Message() << "setup " << static_cast<int>(setup));
        Core dirty(44100.0f), clean(44100.0f);
        for (Core* k : {&dirty, &clean}) {
            if (setup != Setup::Settled) {
                ASSERT_TRUE(queueMidi(k->core, 5, 0x90, 52, 100));
            }
            for (int i = 0; i < (setup == Setup::Settled ? 60 : 1); ++i) k->render(kFrames);
        }
        const bool renders = setup == Setup::Playing || setup == Setup::Settled;
        // A note that splits the block (an event would wait out the engine change).
        if (renders) {
            for (Core* k : {&dirty, &clean}) {
                ASSERT_TRUE(queueMidi(k->core, 700, 0x90, 59, 90));
            }
        }
        std::vector<std::vector<float>> buffers(kOutputs, std::vector<float>(kFrames, std::nanf("")));
        float* outputs[kOutputs];
        for (int c = 0; c < kOutputs; ++c) outputs[c] = buffers[static_cast<size_t>(c)].data();
        if (setup == Setup::EngineChange) dirty.core.busy.editorBusy = 1;
        if (setup == Setup::Suspended) suspendPlugin(dirty.core);
        renderPlugin(dirty.core, outputs, kOutputs, kFrames);
        dirty.core.busy.editorBusy = 0;

        std::vector<float> expected[2] = {std::vector<float>(kFrames, 0.0f), std::vector<float>(kFrames, 0.0f)};
        if (renders) {
            clean.render(kFrames);
            expected[0].assign(clean.left.end() - kFrames, clean.left.end());
            expected[1].assign(clean.right.end() - kFrames, clean.right.end());
        }
        EXPECT_TRUE(sameBits(buffers[0], expected[0]));
        EXPECT_TRUE(sameBits(buffers[1], expected[1]));
        for (int c = 2; c < kOutputs; ++c)
            EXPECT_TRUE(sameBits(buffers[static_cast<size_t>(c)], std::vector<float>(kFrames, 0.0f)));
    }
}
