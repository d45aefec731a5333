// The six parameters' port units: every port value sets exactly the program setting of that
// value through the normalised value that the VST 2.4 parameter takes, every normalised value
// sets a setting that some port value sets, and the defaults are what an instance starts with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "plugin/plugin_core.h"
#include "plugin/port_units.h"

namespace fennomar {
namespace {

class PortUnits : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_unique<PluginCore>();
        initPlugin(*core, 44100.0f, 1024);
    }
    void TearDown() override { releasePlugin(*core); }
    // The current program's setting of parameter i in the port's unit (the cutoffs as the
    // program record holds them).
    float setting(int32_t i) const {
        const ProgramRecord& p = *core->instrument.engine->program;
        switch (i) {
        case 0: return p.window;
        case 1: return p.modulation;
        case 2: return p.attack;
        case 3: return p.sustain;
        case 4: return p.hpfFreq;
        default: return p.lpfFreq;
        }
    }
    std::unique_ptr<PluginCore> core;
};

TEST_F(PortUnits, EveryPortValueSetsThatValue) {
    for (int32_t i = 0; i < kParamCount; ++i) {
        const PortUnit& unit = portUnit(i);
        for (int32_t n = unit.minimum; n <= unit.maximum; ++n) {
            const float v = portToNormalised(i, static_cast<float>(n));
            setParam(*core, i, v);
            ASSERT_EQ(setting(i), static_cast<float>(n)) << unit.symbol << " " << n;
            ASSERT_EQ(normalisedToPort(i, v), n) << unit.symbol;
            // What the parameter reads back (the filters as designed at 44.1 kHz, where every
            // cutoff of the range is kept) shows the same port value.
            ASSERT_EQ(normalisedToPort(i, paramValue(*core, i, nullptr)), n) << unit.symbol;
        }
    }
}

TEST_F(PortUnits, EveryNormalisedValueSetsWhatSomePortValueSets) {
    constexpr int kSteps = 4000;
    for (int32_t i = 0; i < kParamCount; ++i) {
        const PortUnit& unit = portUnit(i);
        for (int s = 0; s <= kSteps + 2; ++s) {
            // The sweep, and the values just below 1 and just above 0.
            const float u = s <= kSteps ? static_cast<float>(s) / kSteps
                                        : (s == kSteps + 1 ? std::nextafter(1.0f, 0.0f) : std::nextafter(0.0f, 1.0f));
            setParam(*core, i, u);
            const float reached = setting(i);
            ASSERT_GE(reached, static_cast<float>(unit.minimum)) << unit.symbol << " " << u;
            ASSERT_LE(reached, static_cast<float>(unit.maximum)) << unit.symbol << " " << u;
            ASSERT_EQ(reached, std::floor(reached)) << unit.symbol << " " << u;
            // The port written for a knob at u shows what u set.
            ASSERT_EQ(normalisedToPort(i, u), static_cast<int32_t>(reached)) << unit.symbol << " " << u;
            setParam(*core, i, portToNormalised(i, reached));
            ASSERT_EQ(setting(i), reached) << unit.symbol << " " << u;
        }
    }
}

TEST_F(PortUnits, DefaultsAreTheFirstProgramsSettings) {
    for (int32_t i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(static_cast<float>(portDefault(i)), setting(i)) << portUnit(i).symbol;
        EXPECT_EQ(normalisedToPort(i, paramValue(*core, i, nullptr)), portDefault(i)) << portUnit(i).symbol;
    }
}

TEST(PortValues, AreRoundedAndLimited) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t index;
        float port;
        int32_t sets;
    };
    for (const Case& c : {Case{0, nan, 0}, Case{0, -5.0f, 0}, Case{0, 1e9f, 100}, Case{1, 37.4f, 37},
                          Case{1, 37.6f, 38}, Case{2, -1000.0f, -80}, Case{3, -99.4f, -99}, Case{4, 9.0f, 10},
                          Case{5, 20000.4f, 20000}, Case{5, std::numeric_limits<float>::infinity(), 20000}})
        EXPECT_EQ(normalisedToPort(c.index, portToNormalised(c.index, c.port)), c.sets) << c.index << " " << c.port;
    for (const auto& [port, program] : {std::pair{nan, 0}, {-3.0f, 0}, {2.4f, 2}, {2.6f, 3}, {15.0f, 15}, {99.0f, 15}})
        EXPECT_EQ(programFromPort(port), program) << port;
}

}  // namespace
}  // namespace fennomar
