// The audio thread's calls allocate nothing: process with notes in both dialects, MIDI,
// parameter events and Program changes at odd frames, and flush while stopped. Counted by
// the sanitizer's allocator, which sees every allocation of the process, the plug-in's too.
#include "clap_fixture.h"

#include "tests/allocation_count.h"

#if defined(__SANITIZE_ADDRESS__)
namespace {

using namespace fennomar::host;

TEST_F(ClapRunningTest, ProcessAndFlushAllocateNothing) {
    std::vector<std::vector<ClapEvent>> blocks;
    for (int step = 0; step < 24; ++step) {
        const auto t = static_cast<uint32_t>((step * 37) % 500);
        blocks.push_back(
            {clapNote(t, clap::CLAP_EVENT_NOTE_ON, step % 16, 40 + step, 0.7), clapParam(t + 1, step % 6, 0.04 * step),
             clapMidi(t + 3, 0x90, 70 - step, 90), clapParam(t + 5, (step + 3) % 6, 1.0 - 0.03 * step),
             clapNote(t + 9, clap::CLAP_EVENT_NOTE_OFF, -1, 40 + step / 2, 0.0), clapMidi(t + 11, 0xB0, 7, 100),
             clapParam(t + 11, 6, step % 16), clapNote(t + 12, clap::CLAP_EVENT_NOTE_CHOKE, 3, -1, 0.0)});
    }
    const std::vector<ClapEvent> flushed = {clapParam(0, 1, 0.3), clapParam(0, 6, 7), clapParam(0, 5, 0.6)};
    std::vector<float> left(1024), right(1024);
    plugin->process(1024, blocks[0], left.data(), right.data());  // the host's own vectors grow once
    ASSERT_TRUE(allocation_count::installed());
    allocation_count::all = 0;
    for (int round = 0; round < 2; ++round) {
        for (const auto& events : blocks) plugin->process(1024, events, left.data(), right.data());
        plugin->stopProcessing();
        plugin->flush(flushed);
        ASSERT_TRUE(plugin->startProcessing());
    }
    const int counted = allocation_count::all.load();
    std::vector<int> probe(3);  // the hook itself works
    EXPECT_EQ(counted, 0);
    EXPECT_GT(allocation_count::all.load(), counted);
}

}  // namespace
#endif
