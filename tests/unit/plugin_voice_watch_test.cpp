// The plug-in layer's record of voice starts and ends: nothing while no format asks, and a
// block with more changes than the record holds keeps the first ones and counts the rest.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/plugin_core.h"

using namespace fennomar;

namespace {

struct WatchedCore {
    explicit WatchedCore(bool watching) {
        initPlugin(core, 44100.0f, 1024);
        setPluginSampleRate(core, 44100.0f);
        resumePlugin(core);
        watchVoices(core, watching);
    }
    ~WatchedCore() { releasePlugin(core); }
    WatchedCore(const WatchedCore&) = delete;
    WatchedCore& operator=(const WatchedCore&) = delete;

    int32_t render(int32_t frames, VoiceChange* changes, int32_t* lost) {
        std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        float* outputs[2] = {l.data(), r.data()};
        renderPlugin(core, outputs, 2, frames);
        return takeVoiceChanges(core, changes, kVoiceChangeCapacity, lost);
    }

    PluginCore core;
};

}  // namespace

TEST(PluginVoiceWatch, RecordsOnlyWhenAskedAndCountsWhatDoesNotFit) {
    for (bool watching : {false, true}) {
        SCOPED_TRACE(watching ? "watching" : "not watching");
        auto* c = new WatchedCore(watching);
        // Eight voices taken, then 70 more note-ons that find none.
        for (uint8_t k = 0; k < 8; ++k) ASSERT_TRUE(queueMidi(c->core, k, 0x90, static_cast<uint8_t>(40 + k), 100));
        for (int32_t i = 0; i < 70; ++i) ASSERT_TRUE(queueMidi(c->core, 10 + i, 0x93, 90, 100));
        VoiceChange changes[kVoiceChangeCapacity];
        int32_t lost = -1;
        const int32_t count = c->render(512, changes, &lost);
        if (!watching) {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(lost, 0);
        } else {
            ASSERT_EQ(count, kVoiceChangeCapacity);
            EXPECT_EQ(lost, 8 + 70 - kVoiceChangeCapacity);
            for (int32_t i = 0; i < 8; ++i) {
                EXPECT_EQ(changes[i].kind, kVoiceStarted);
                EXPECT_EQ(changes[i].voice, i);
                EXPECT_EQ(changes[i].frame, i);
                EXPECT_EQ(changes[i].key, 40 + i);
            }
            for (int32_t i = 8; i < count; ++i) {
                EXPECT_EQ(changes[i].kind, kVoiceDropped);
                EXPECT_EQ(changes[i].frame, 2 + i);
                EXPECT_EQ(changes[i].channel, 3);
            }
        }
        // The next block starts a new record.
        EXPECT_EQ(c->render(64, changes, &lost), 0);
        EXPECT_EQ(lost, 0);
        delete c;
    }
}
