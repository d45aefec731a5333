// The host's threads at once, as hosts use them: the audio thread processes blocks with notes,
// parameter values and program changes while the user-interface thread saves and restores the
// component's state and drives the controller. Run under ThreadSanitizer, any race fails it.
#include <atomic>
#include <thread>

#include "vst3_fixture.h"

namespace vst3test {
namespace {

using namespace Steinberg;

TEST(Vst3Concurrency, StateAndControllerCallsWhileTheAudioThreadPlays) {
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst3);
    ASSERT_TRUE(vst3->start(44100.0, 64));
    const std::vector<uint8_t> first = vst3->getState();
    std::atomic<bool> playing{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        for (int b = 0; b < 400; ++b) {
            std::vector<fennomar::host::vst3::NoteEvent> notes;
            if (b % 20 == 0) notes.push_back({5, true, 0, static_cast<int16_t>(48 + b % 24), 0.8f});
            if (b % 20 == 10) notes.push_back({9, false, 0, static_cast<int16_t>(48 + (b - 10) % 24), 0.0f});
            vst3->process(left.data(), right.data(), 64, notes,
                          {{b % 64, 100, (b % 16) / 15.0}, {7, 4, (b % 10) / 10.0}});
            blocks.fetch_add(1);
        }
        playing = false;
    });
    Vst::IEditController* controller = vst3->controller();
    int rounds = 0;
    while (playing.load() || rounds < 3) {
        const std::vector<uint8_t> state = vst3->getState();
        EXPECT_FALSE(state.empty());
        fennomar::host::vst3::MemoryStream stream(rounds % 2 == 0 ? first : state);
        EXPECT_EQ(vst3->component()->setState(&stream), kResultOk);
        fennomar::host::vst3::MemoryStream again(state);
        EXPECT_EQ(controller->setComponentState(&again), kResultOk);
        controller->setParamNormalized(1, (rounds % 7) / 7.0);
        Vst::String128 text{};
        controller->getParamStringByValue(5, 0.4, text);
        ++rounds;
    }
    audio.join();
    EXPECT_EQ(blocks.load(), 400);
}

// The controller's editor changes the current program's record while the audio thread plays:
// the records of two programs in turn reach the component through the connection.
TEST(Vst3Concurrency, RecordsFromTheControllerWhileTheAudioThreadPlays) {
    auto vst2 = loadVst2();
    ASSERT_TRUE(vst2);
    std::vector<uint8_t> records[2];
    for (int i = 0; i < 2; ++i) {
        vst2->setProgram(3 + 8 * i);
        records[i] = vst2->getChunk(true);
    }
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst3);
    ASSERT_TRUE(vst3->start(44100.0, 64));
    std::atomic<bool> playing{true};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        for (int b = 0; b < 300; ++b) {
            std::vector<fennomar::host::vst3::NoteEvent> notes;
            if (b % 20 == 0) notes.push_back({3, true, 0, static_cast<int16_t>(50 + b % 12), 0.9f});
            vst3->process(left.data(), right.data(), 64, notes, {{b % 64, 0, (b % 9) / 9.0}});
        }
        playing = false;
    });
    int rounds = 0;
    while (playing.load() || rounds < 3) {
        const std::vector<uint8_t>& record = records[rounds % 2];
        EXPECT_EQ(notifyComponent(*vst3, kRecordMessage, "record", record.data(), static_cast<uint32>(record.size())),
                  kResultOk);
        ++rounds;
    }
    audio.join();
}

}  // namespace
}  // namespace vst3test
