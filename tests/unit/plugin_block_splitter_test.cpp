// The block splitter: sub-blocks of at most maxSubBlock frames, cut at every event offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/block_splitter.h"

using namespace fennomar;

namespace {

// Runs the splitter and writes what it did as "r first+length" and "e offset" steps.
std::vector<std::string> trace(int32_t frames, const std::vector<int32_t>& offsets, int32_t maxSubBlock = 1024,
                               int stopAfterRenders = -1, int32_t* applied = nullptr) {
    std::vector<QueuedEvent> events;
    for (int32_t offset : offsets) events.push_back({offset, 0x90, 60, 100, kQueuedMidi, 0.0f});
    std::vector<std::string> steps;
    int renders = 0;
    const int32_t count = splitBlock(
        frames, events.data(), static_cast<int32_t>(events.size()), maxSubBlock,
        [&] { return stopAfterRenders >= 0 && renders >= stopAfterRenders; },
        [&](int32_t first, int32_t length) {
            ++renders;
            steps.push_back("r " + std::to_string(first) + "+" + std::to_string(length));
        },
        [&](const QueuedEvent& event) { steps.push_back("e " + std::to_string(event.frameOffset)); });
    if (applied != nullptr) *applied = count;
    return steps;
}

using Steps = std::vector<std::string>;

TEST(BlockSplitter, CutsAtEventOffsetsAndLimitsSubBlocks) {
    struct Case {
        const char* what;
        int32_t frames;
        std::vector<int32_t> offsets;
        Steps expected;
    };
    const Case cases[] = {
        {"two notes in 256 frames", 256, {10, 200}, {"r 0+10", "e 10", "r 10+190", "e 200", "r 200+56"}},
        {"3000 frames without events", 3000, {}, {"r 0+1024", "r 1024+1024", "r 2048+952"}},
        {"equal offsets", 100, {40, 40}, {"r 0+40", "e 40", "e 40", "r 40+60"}},
        {"offset beyond the block", 512, {5000}, {"r 0+512", "e 5000"}},
        {"offset at the block end", 512, {512}, {"r 0+512", "e 512"}},
        {"event at frame 0", 64, {0}, {"e 0", "r 0+64"}},
        {"offset behind the position", 300, {200, 100}, {"r 0+200", "e 200", "e 100", "r 200+100"}},
        {"negative offset", 16, {-7}, {"e -7", "r 0+16"}},
        {"long stretch before an event", 2100, {2050}, {"r 0+1024", "r 1024+1024", "r 2048+2", "e 2050", "r 2050+50"}},
        {"no frames", 0, {10}, {}},
        {"negative frame count", -5, {10}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(trace(c.frames, c.offsets), c.expected) << c.what;
}

TEST(BlockSplitter, SmallerSubBlockLimit) { EXPECT_EQ(trace(10, {3}, 4), (Steps{"r 0+3", "e 3", "r 3+4", "r 7+3"})); }

TEST(BlockSplitter, StopsWhenSuspendedAndLeavesLaterEventsUnapplied) {
    // A stretch cut short by the suspension still applies the event that ends it; the events
    // after it stay unapplied.
    int32_t applied = -1;
    EXPECT_EQ(trace(3000, {10, 2000, 2500}, 1024, 2, &applied), (Steps{"r 0+10", "e 10", "r 10+1024", "e 2000"}));
    EXPECT_EQ(applied, 2);
    // Suspended before a stretch begins: nothing is rendered or applied.
    EXPECT_EQ(trace(256, {10}, 1024, 0, &applied), Steps{});
    EXPECT_EQ(applied, 0);
    // Cut short in the last stretch, with no event left: the walk ends.
    EXPECT_EQ(trace(3000, {}, 1024, 1, &applied), Steps{"r 0+1024"});
    EXPECT_EQ(applied, 0);
}

// Room for 8192 events from the start; beyond that the queue grows to the needed size plus 32.
// An event held back stays with every event after it; the rest of the block renders without
// them, in sub-blocks as usual.
TEST(BlockSplitter, AHeldEventKeepsItAndTheLaterOnesForALaterBlock) {
    const std::vector<QueuedEvent> events = {
        {3, 0x90, 60, 100, kQueuedMidi, 0.0f}, {7, 0, 2, 0, kQueuedProgram, 0.0f}, {9, 0x80, 60, 0, kQueuedMidi, 0.0f}};
    Steps steps;
    const int32_t applied = splitBlock(
        20, events.data(), 3, 8, [] { return false; },
        [&](int32_t first, int32_t length) {
            steps.push_back("r " + std::to_string(first) + "+" + std::to_string(length));
        },
        [&](const QueuedEvent& event) {
            if (event.kind == kQueuedProgram) return false;
            steps.push_back("e " + std::to_string(event.frameOffset));
            return true;
        });
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(steps, (Steps{"r 0+3", "e 3", "r 3+4", "r 7+8", "r 15+5"}));
}

TEST(MidiEventQueue, GrowsToTheNeededSizePlus32AndKeepsEntries) {
    MidiEventQueue queue;
    initQueue(queue);
    EXPECT_EQ(queue.capacity, 8192);
    ASSERT_TRUE(reserveQueue(queue, 8000));
    EXPECT_EQ(queue.capacity, 8192);
    for (int i = 0; i < 8000; ++i) queue.entries[queue.count++] = {i, 0x90, 1, 2, kQueuedMidi, 0.0f};
    ASSERT_TRUE(reserveQueue(queue, 300));
    EXPECT_EQ(queue.capacity, 8000 + 300 + 32);
    EXPECT_EQ(queue.entries[7999].frameOffset, 7999);
    prepareQueue(queue);  // already larger: unchanged
    EXPECT_EQ(queue.capacity, 8000 + 300 + 32);
    dropApplied(queue, 7998);
    EXPECT_EQ(queue.count, 2);
    EXPECT_EQ(queue.entries[0].frameOffset, 7998);
    dropApplied(queue, 5);
    EXPECT_EQ(queue.count, 0);
    releaseQueue(queue);
}

}  // namespace
