// Low sample rates, where filter corners of the factory programs lie at or above half the
// rate (the band-pass of "E.Guitar 7" at 2500 Hz up to a rate of 5 kHz, the "HPF" range up
// to 3 kHz): every program still plays clean, audible numbers.
#include <cmath>
#include <vector>

#include "plugin_fixture.h"

namespace {

TEST(LowRates, EveryFactoryProgramPlaysCleanNumbers) {
    for (float rate : {2000.0f, 3000.0f, 4000.0f, 4500.0f, 5000.0f}) {
        auto plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
        plugin->start(rate, 256);
        fennomar::host::AudioBuffers buffers(2, 256);
        for (int32_t program = 0; program < 16; ++program) {
            plugin->setProgram(program);
            plugin->setParameter(4, program % 2 == 0 ? 1.0f : 0.0f);  // "HPF" at 1500 Hz or 10 Hz
            plugin->sendMidi({{0, 0x90, 45, 110}, {3, 0x90, 57, 90}, {9, 0x90, 64, 127}});
            double energy = 0.0;
            bool clean = true;
            const int blocks = static_cast<int>(rate) / 256;  // about a second
            for (int b = 0; b < blocks; ++b) {
                if (b == blocks / 2) plugin->sendMidi({{0, 0xB0, 123, 0}});
                plugin->process(buffers, 256);
                for (int c = 0; c < 2; ++c)
                    for (float x : buffers.channel(c)) {
                        if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL) clean = false;
                        energy += double(x) * x;
                    }
            }
            EXPECT_TRUE(clean) << rate << " Hz, program " << program;
            EXPECT_GT(energy, 1e-6) << rate << " Hz, program " << program;
            plugin->sendMidi({{0, 0xB0, 120, 0}});
            for (int b = 0; b < blocks; ++b) plugin->process(buffers, 256);
        }
    }
}

}  // namespace
