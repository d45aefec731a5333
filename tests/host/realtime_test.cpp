// What the host's audio thread relies on: a rate it resends changes nothing, and event lists
// of any length reach the engine.
#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin_fixture.h"

namespace {

std::vector<float> playBlocks(fennomar::host::Plugin& plugin, int blocks, int frames, int resendAt, float rate) {
    fennomar::host::AudioBuffers buffers(2, frames);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        if (b == 0) plugin.sendMidi({{3, 0x90, 52, 110}, {5, 0x90, 64, 90}});
        if (b == blocks / 2) plugin.sendMidi({{0, 0x80, 52, 0}});
        if (b == resendAt) {
            // What hosts do on every start of playback.
            plugin.suspend();
            plugin.setSampleRate(rate);
            plugin.setBlockSize(frames);
            plugin.resume();
        }
        plugin.process(buffers, frames);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffers.channel(c).begin(), buffers.channel(c).begin() + frames);
    }
    return out;
}

// Sounding notes, a moved low-pass and a level delay full of signal: resending the rate
// rebuilds none of it, so the sound goes on bit for bit.
TEST(Realtime, TheRateTheEngineHasChangesNothing) {
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        std::vector<float> heard[2];
        for (int resend = 0; resend < 2; ++resend) {
            auto plugin = loadFennomar();
            ASSERT_NE(plugin, nullptr);
            plugin->start(rate, 256);
            plugin->setProgram(15);  // "E.Piano 1": a level delay of 50 units
            plugin->setParameter(5, 0.3f);
            heard[resend] = playBlocks(*plugin, 40, 256, resend != 0 ? 10 : -1, rate);
        }
        ASSERT_EQ(heard[0].size(), heard[1].size());
        const auto differ = std::mismatch(heard[0].begin(), heard[0].end(), heard[1].begin());
        EXPECT_TRUE(differ.first == heard[0].end())
            << "first difference at sample " << (differ.first - heard[0].begin());
        EXPECT_GT(std::fabs(heard[1][11 * 256 + 7]), 0.0f);
    }
}

// The list's entries run on past the two that the interface declares; beyond the 8192 the
// queue holds from the start, it grows.
TEST_F(RunningPluginTest, LongEventListsReachTheEngine) {
    for (size_t count : {3u, 3000u, 8192u, 9000u}) {
        SCOPED_TRACE(count);
        std::vector<fennomar::host::MidiMessage> messages(count - 1, {0, 0xB0, 1, 64});
        messages.push_back({0, 0x90, 60, 100});
        ASSERT_EQ(plugin->sendMidi(messages), 1);
        fennomar::host::AudioBuffers buffers(2, 512);
        plugin->process(buffers, 512);
        double energy = 0;
        for (float v : buffers.channel(0)) energy += double(v) * v;
        EXPECT_GT(energy, 0.0);
        plugin->sendMidi({{0, 0x80, 60, 0}});
        for (int b = 0; b < 40; ++b) plugin->process(buffers, 512);
    }
}

}  // namespace
