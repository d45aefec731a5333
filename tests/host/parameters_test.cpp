// The six parameters as the host reads, displays and writes them.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

struct ParamRange {
    int32_t offset;  // source value at normalised 0
    int32_t width;   // source range
    float scale;     // 1 / width in single precision, as the plug-in reports values
};

constexpr ParamRange kRanges[6] = {
    {0, 100, 0.01f},
    {0, 100, 0.01f},
    {-80, 180, 0.0055555557f},
    {-99, 199, 0.0050251256f},
    {10, 1490, 0.00067114097f},
    {2000, 18000, 0.000055555556f},
};

constexpr size_t kRecordBytes = 328;

// A decimal integer, as every parameter text is.
bool isNumber(const std::string& text) {
    size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// The value and its text, computed once: the value query fills the one-shot cache and the
// display query consumes it.
std::pair<float, std::string> readBack(fennomar::host::Plugin& plugin, int32_t index) {
    const float value = plugin.getParameter(index);
    return {value, plugin.paramDisplay(index)};
}

TEST_F(PluginTest, ReadBacksRightAfterConstruction) {
    struct Case {
        int32_t index;
        float value;
        float tolerance;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.22f, 1e-6f, "22"},  {1, 0.32f, 1e-6f, "32"},    {2, 0.4444f, 1e-4f, "0"},
        {3, 0.4975f, 1e-4f, "0"}, {4, 0.0604f, 1e-4f, "100"}, {5, 1.0f, 1e-6f, "20000"},
    };
    for (const Case& c : cases) {
        const auto [value, text] = readBack(*plugin, c.index);
        EXPECT_NEAR(value, c.value, c.tolerance) << c.index;
        EXPECT_EQ(text, c.text) << c.index;
    }
}

TEST_F(PluginTest, OneShotCacheAnswersOnceThenComputesAgain) {
    plugin->start(44100.0f, 512);
    // Two value queries in a row: the second from the cache, the third computes again.
    plugin->getParameter(0);
    plugin->getParameter(0);
    EXPECT_FLOAT_EQ(plugin->getParameter(0), 0.22f);
    // A value query computes and caches; a display query of the same parameter consumes it.
    plugin->getParameter(1);
    EXPECT_EQ(plugin->paramDisplay(1), "32");
    // A query of another parameter replaces the cached one.
    plugin->getParameter(0);
    plugin->getParameter(2);
    EXPECT_EQ(plugin->paramDisplay(0), "22");
}

TEST_F(RunningPluginTest, EngineChangesEmptyTheOneShotCache) {
    // Whatever a host changes after a query, the next query answers the new state: a knob
    // that a host has just set never jumps back.
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    std::vector<uint8_t> edited = bank;
    edited[76] = 64;  // window of program 0
    struct Case {
        const char* what;
        std::function<void()> change;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"setParameter", [&] { plugin->setParameter(0, 0.3f); }, 0.3f, "30"},
        {"setProgram", [&] { plugin->setProgram(6); }, 1.0f, "100"},
        {"bank chunk", [&] { plugin->setChunk(edited.data(), edited.size(), false); }, 0.64f, "64"},
        {"program chunk", [&] { plugin->setChunk(edited.data(), kRecordBytes, true); }, 0.64f, "64"},
    };
    for (const Case& c : cases) {
        for (bool valueFirst : {true, false}) {
            plugin->setChunk(bank.data(), bank.size(), false);
            plugin->setProgram(0);
            plugin->getParameter(1);  // a value of another parameter in the cache first
            if (valueFirst)
                plugin->getParameter(0);
            else
                plugin->paramDisplay(0);
            c.change();
            EXPECT_FLOAT_EQ(plugin->getParameter(0), c.value) << c.what;
            EXPECT_EQ(plugin->paramDisplay(0), c.text) << c.what;
        }
    }
}

TEST_F(RunningPluginTest, ValuesZeroHalfAndOne) {
    const char* expected[3][6] = {
        {"0", "0", "-80", "-99", "10", "2000"},
        {"50", "50", "10", "0", "755", "11000"},
        {"100", "100", "100", "100", "1500", "20000"},
    };
    const float values[3] = {0.0f, 0.5f, 1.0f};
    for (int v = 0; v < 3; ++v)
        for (int32_t i = 0; i < 6; ++i) {
            plugin->setParameter(i, values[v]);
            EXPECT_EQ(readBack(*plugin, i).second, expected[v][i]) << "parameter " << i << " value " << values[v];
        }
}

TEST_F(RunningPluginTest, EveryInRangeSettingSurvivesTheRoundTrip) {
    for (int32_t i = 0; i < 6; ++i) {
        const ParamRange& range = kRanges[i];
        int failures = 0;
        for (int32_t s = range.offset; s <= range.offset + range.width && failures < 5; ++s) {
            const float v = static_cast<float>(s - range.offset) * range.scale;
            plugin->setParameter(i, v);
            const auto [value, text] = readBack(*plugin, i);
            if (text != std::to_string(s) || value != v) {
                ++failures;
                ADD_FAILURE() << "parameter " << i << " setting " << s << " reads back " << text << " / " << value;
            }
        }
    }
}

TEST_F(RunningPluginTest, HostileValuesAndIndices) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int32_t index : {-1, 6, 7, 1000, INT32_MIN, INT32_MAX})
        for (float value : {0.5f, nan, inf, -inf, 1e30f}) plugin->setParameter(index, value);
    for (int32_t i = 0; i < 6; ++i)
        for (float value : {nan, inf, -inf, 1e30f, -1e30f, -3.0f, 2.0f, 1e-40f}) {
            plugin->setParameter(i, value);
            const auto [read, text] = readBack(*plugin, i);
            EXPECT_TRUE(isNumber(text)) << "parameter " << i << " value " << value << ": " << text;
            EXPECT_TRUE(read >= 0.0f && read <= 1.0f) << "parameter " << i << " value " << value << ": " << read;
        }
    // A byte parameter keeps the low 8 bits: 2.0 gives trunc(201.8) = 201, stored as -55.
    plugin->setParameter(0, 2.0f);
    EXPECT_EQ(readBack(*plugin, 0).second, "-55");
    // The filters go through the design's limits: far below the range reads as 10 Hz.
    plugin->setParameter(4, -5.0f);
    EXPECT_EQ(readBack(*plugin, 4).second, "10");
}

TEST_F(RunningPluginTest, FilterParametersTravelWithTheProgram) {
    plugin->setParameter(4, 1.0f);
    EXPECT_EQ(readBack(*plugin, 4).second, "1500");
    plugin->setProgram(0);  // already current: nothing is re-applied
    EXPECT_EQ(readBack(*plugin, 4).second, "1500");
    plugin->setProgram(10);  // another program brings its own cutoff
    EXPECT_EQ(readBack(*plugin, 4).second, "70");
    plugin->setProgram(0);  // and program 0 kept the one set for it
    EXPECT_EQ(readBack(*plugin, 4).second, "1500");
    // A sample-rate change re-applies the current program and keeps the cutoff.
    plugin->setParameter(5, 0.0f);
    EXPECT_EQ(readBack(*plugin, 5).second, "2000");
    plugin->suspend();
    plugin->setSampleRate(48000.0f);
    plugin->resume();
    EXPECT_EQ(readBack(*plugin, 5).second, "2000");
    // The chunk carries both (hpfFreq and lpfFreq at offsets 92 and 96 of the record).
    const std::vector<uint8_t> record = plugin->getChunk(true);
    float hpf = 0.0f, lpf = 0.0f;
    std::memcpy(&hpf, record.data() + 92, 4);
    std::memcpy(&lpf, record.data() + 96, 4);
    EXPECT_EQ(hpf, 1500.0f);
    EXPECT_EQ(lpf, 2000.0f);
}

// A record's non-finite or huge cutoffs applied while the rate is 0 (no design runs): the
// host still reads values in 0..1 and numbers as texts.
TEST_F(PluginTest, FilterReadBacksAtRateZeroStayInRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    plugin->start(44100.0f, 512);
    const std::vector<uint8_t> model = plugin->getChunk(true);
    for (float rate : {0.0f, -1.0f, nan, 2e7f}) {
        plugin->suspend();
        plugin->setSampleRate(rate);
        plugin->resume();
        for (float cutoff : {nan, inf, -inf, 3e38f, -3e38f, 0.0f}) {
            std::vector<uint8_t> record = model;
            std::memcpy(record.data() + 92, &cutoff, 4);
            std::memcpy(record.data() + 96, &cutoff, 4);
            ASSERT_EQ(plugin->setChunk(record.data(), record.size(), true), static_cast<intptr_t>(record.size()));
            for (int32_t i = 4; i < 6; ++i) {
                const auto [value, text] = readBack(*plugin, i);
                EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "rate " << rate << " cutoff " << cutoff << ": " << value;
                EXPECT_TRUE(isNumber(text)) << "rate " << rate << " cutoff " << cutoff << ": " << text;
            }
        }
    }
}

}  // namespace
