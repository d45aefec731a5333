// State saved and restored on another thread while run plays with Program and parameter port
// changes: run the ThreadSanitizer build (make tsan-test) to see races; every build checks that
// the sound stays finite and the states stay whole.
#include <atomic>
#include <cmath>
#include <thread>

#include "lv2_fixture.h"

namespace lv2test {
namespace {

class Lv2Concurrency : public Lv2Test {};

TEST_F(Lv2Concurrency, StateSavedAndRestoredWhileRunPlays) {
    auto lv2 = loadLv2(44100.0f);
    auto donor = loadLv2(44100.0f);
    ASSERT_TRUE(lv2 && donor);
    donor->setControl(fennomar::kLv2Program, 12.0f);
    donor->setControl(fennomar::kLv2FirstParam + 4, 900.0f);
    AudioBuffers warm(2, 64);
    donor->process(warm, 64);
    const std::vector<fennomar::host::Lv2Property> restored = donor->saveProperties();
    ASSERT_EQ(restored.size(), 3u);

    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    std::thread other([&] {
        while (!done.load()) {
            const auto saved = lv2->saveProperties();
            if (saved.size() == 3 && saved[0].value.size() == 16u * 328u) saves.fetch_add(1);
            EXPECT_EQ(lv2->restoreProperties(restored), 0);
        }
    });
    AudioBuffers buffers(2, 64);
    bool finite = true;
    for (int block = 0; block < 600; ++block) {
        if (block % 40 == 0) lv2->sendMidi({{0, 0x90, static_cast<uint8_t>(48 + block / 40), 100}});
        lv2->setControl(fennomar::kLv2Program, static_cast<float>(block / 25 % 16));
        lv2->setControl(fennomar::kLv2FirstParam + static_cast<uint32_t>(block % 6),
                        static_cast<float>(fennomar::portUnit(block % 6).minimum + block));
        lv2->process(buffers, 64);
        for (int c = 0; c < 2; ++c)
            for (float v : buffers.channel(c)) finite = finite && std::isfinite(v);
    }
    done = true;
    other.join();
    EXPECT_TRUE(finite);
    EXPECT_GT(saves.load(), 0);
}

}  // namespace
}  // namespace lv2test
