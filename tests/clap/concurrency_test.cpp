// The main thread's calls while the audio thread processes, as hosts make them: state save and
// load, values and texts, Program changes by parameter events. Run under ThreadSanitizer too.
#include <atomic>
#include <thread>

#include "clap_fixture.h"

namespace {

using fennomar::host::clapNote;
using fennomar::host::clapParam;

TEST(ConcurrencyClap, MainThreadCallsWhileTheAudioThreadProcesses) {
    auto plugin = loadClap();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(44100.0, 1, 256));
    const std::vector<uint8_t> state = plugin->save(4096);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        ASSERT_TRUE(plugin->startProcessing());
        std::vector<float> left(256), right(256);
        for (int block = 0; block < 300; ++block) {
            const auto t = static_cast<uint32_t>(block % 200);
            plugin->process(256,
                            {clapNote(t, clap::CLAP_EVENT_NOTE_ON, 0, 40 + block % 40, 0.8),
                             clapParam(t + 1, block % 6, (block % 10) * 0.1), clapParam(t + 2, 6, block % 16)},
                            left.data(), right.data());
        }
        plugin->stopProcessing();
        done = true;
    });
    int rounds = 0;
    while (!done) {
        EXPECT_TRUE(plugin->load(state, 97));
        EXPECT_EQ(plugin->save(4096).size(), state.size());
        for (uint32_t id = 0; id < 7; ++id) EXPECT_NE(plugin->valueText(id, plugin->value(id)), "<none>");
        ++rounds;
    }
    audio.join();
    EXPECT_GT(rounds, 0);
}

}  // namespace
