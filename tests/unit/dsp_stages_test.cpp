// The block stages and the table read: in-range arithmetic and what non-finite or
// out-of-range values may not do.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/guards.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "dsp/table_read.h"
#include "instrument_fixture.h"

using namespace fennomar;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

Biquad passThrough() {
    Biquad f;
    initBiquad(f);
    f.b0 = 1.0f;
    return f;
}

}  // namespace

TEST(TableRead, WrapsAndInterpolates) {
    const float table[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    struct Case {
        float phase, value;
    };
    const Case cases[] = {
        {0.0f, 0.0f},   {1.5f, 1.5f},   {3.5f, 1.5f},  // 3.5: (T[0] - T[3]) x 0.5 + T[3]
        {4.0f, 0.0f},   {9.25f, 1.25f}, {-0.75f, 2.25f},
        {-1e-9f, 0.0f},  // -1e-9 + 4 rounds to 4: read at entry 0, not one past the table
        {kNaN, 0.0f},   {kInf, 0.0f},   {-kInf, 0.0f},
        {1e30f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(readTable(table, 4, c.phase), c.value) << c.phase;
    EXPECT_EQ(wrapTablePhase(-1e-9f, 441), 0.0f);
    EXPECT_EQ(wrapTablePhase(441.0f * 100.5f, 441), 220.5f);  // beyond 64 periods
}

TEST(BiquadStage, FlushesTinyAndNonFiniteValues) {
    Biquad f = passThrough();
    f.b1 = 0.5f;
    float buffer[] = {kNaN, 1e-26f, 2.0f, kInf, -kInf, 1.0f, 0.0f};
    process(f, buffer, 7);
    const float expected[] = {0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 1.0f, 0.5f};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer[i], expected[i]) << i;
    // The filter stays usable: histories finite.
    EXPECT_TRUE(std::isfinite(f.x1) && std::isfinite(f.y1) && std::isfinite(f.x2) && std::isfinite(f.y2));
    float none[1] = {5.0f};
    process(f, none, 0);
    EXPECT_EQ(none[0], 5.0f);
}

TEST(LevelDelayStage, ReadPointFollowsTheLevel) {
    std::vector<float> store(8, 0.0f);
    LevelDelay d{store.data(), 0.0f, 1.0f / 8.0f, 8, 0, 0.0f, 1.0f};
    // A silent buffer reads the present input; a quiet one almost the present input.
    float tiny[3] = {0.0f, 0.001f, -0.002f};
    process(d, tiny, 3);
    EXPECT_EQ(tiny[0], 0.0f);
    EXPECT_NEAR(tiny[1], 0.001f, 1e-6f);
    EXPECT_NEAR(tiny[2], -0.002f, 1e-5f);

    // Length 1 passes its input through; inverseLength 0 leaves the buffer alone.
    float one = 0.0f;
    LevelDelay single{&one, 0.0f, 1.0f, 1, 0, 0.0f, 1.0f};
    float in[3] = {0.7f, -3.0f, 0.25f};
    process(single, in, 3);
    EXPECT_EQ(in[0], 0.7f);
    EXPECT_EQ(in[1], -3.0f);
    EXPECT_EQ(in[2], 0.25f);
    LevelDelay off{nullptr, 0.0f, 0.0f, 0, 0, 0.0f, 1.0f};
    process(off, in, 3);
    EXPECT_EQ(in[1], -3.0f);

    // Full level: the read point sits one frame behind the present.
    std::vector<float> loud(8, 0.0f);
    LevelDelay full{loud.data(), 0.0f, 1.0f / 8.0f, 8, 0, 0.0f, 1.0f};
    float ramp[16];
    for (int i = 0; i < 16; ++i) ramp[i] = 10.0f + static_cast<float>(i);
    process(full, ramp, 16);
    EXPECT_EQ(ramp[15], 24.0f);
}

TEST(LevelDelayStage, ASumBelowZeroReadsBeforeThePresent) {
    // The running sum is only ever updated, never recomputed, so rounding can leave it below 0
    // as a signal decays. The read offset min(sum / length, 1) x (length - 1) is then negative
    // and the read lies just before the present slot, interpolated as everywhere else.
    const std::vector<float> held = {0.0f, 0.5f, 0.25f, 1.0f, 0.0f, 0.75f, 0.125f, 0.5f};
    struct Case {
        float sumAfterWrite;  // the running sum once this frame's input is in
        int32_t position;
        float input;
        float expected;
    };
    const Case cases[] = {
        {-0.75f, 0, 0.0f, -0.328125f},  // r = -0.65625: i = 0, (0.5 - 0) x r + 0
        {-0.75f, 3, 0.0f, 0.1640625f},  // r = 2.34375: slot 2 (0.25) towards slot 3 (the new 0)
        {-0.25f, 2, 0.0f, 0.109375f},   // r = 1.78125: slot 1 (0.5) towards slot 2 (the new 0)
        // A sum so far below 0 that the read point reaches -1 or less would read outside the
        // buffer: that frame reads the present input instead.
        {-100.0f, 0, 0.375f, 0.375f},
        {-100.0f, 5, -0.25f, -0.25f},
    };
    for (const Case& c : cases) {
        std::vector<float> store = held;
        const float before = c.sumAfterWrite + held[static_cast<size_t>(c.position)] - std::fabs(c.input);
        LevelDelay d{store.data(), before, 1.0f / 8.0f, 8, c.position, 0.0f, 1.0f};
        float x = c.input;
        process(d, &x, 1);
        EXPECT_EQ(x, c.expected) << c.sumAfterWrite << " at " << c.position;
        EXPECT_EQ(d.position, c.position + 1);
    }
}

TEST(LevelDelayStage, NonFiniteAndHugeInputsStayInTheBuffer) {
    // Under the address sanitizer any read outside the 8 entries ends the test.
    std::vector<float> store(8, 0.0f);
    LevelDelay d{store.data(), 0.0f, 1.0f / 8.0f, 8, 0, 0.0f, 1.0f};
    float burst[24] = {0.5f, kNaN, 0.5f, kInf, 0.5f,  3e38f, 3e38f, 3e38f, 3e38f, 0.5f, 0.5f, 0.5f,
                       0.5f, 0.5f, 0.5f, 0.5f, 1e20f, 0.5f,  0.5f,  0.5f,  0.5f,  0.5f, 0.5f, 0.5f};
    process(d, burst, 24);
    EXPECT_TRUE(std::isfinite(d.levelSum));
    float after[64];
    for (float& x : after) x = 0.25f;
    process(d, after, 64);
    for (float x : after) EXPECT_TRUE(std::isfinite(x));
    EXPECT_GE(d.position, 0);
    EXPECT_LT(d.position, 8);
}

TEST(ScannerStage, InactiveStatesAndTaps) {
    std::vector<float> line(32, 0.0f);
    Scanner s{};
    s.line = line.data();
    s.lineCapacity = 32;
    s.lineLength = 32;
    s.scanPeriod = 1.0f;
    s.wetMix = 1.0f;
    s.writeIndex = 31;
    for (int t = 0; t < kScannerTaps; ++t) s.taps[t] = t + 1;
    float buffer[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    process(s, buffer, 4);  // preparedRate 0: inactive
    EXPECT_EQ(buffer[3], 4.0f);
    s.preparedRate = 44100.0f;
    s.lineCapacity = 16;  // a line shorter than lineLength: inactive
    process(s, buffer, 4);
    EXPECT_EQ(buffer[3], 4.0f);
    s.lineCapacity = 32;

    // Phase 0, increment 0, wetMix 1: only tap 0 (one frame of delay) sounds.
    float ramp[6] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    process(s, ramp, 6);
    const float expected[6] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ramp[i], expected[i]) << i;

    // A negative increment wraps at 0 and keeps the sweep in 0..scanPeriod.
    s.scanIncrement = -0.3f;
    float more[40];
    for (int i = 0; i < 10; ++i) {
        for (float& x : more) x = 1.0f;
        process(s, more, 40);
        EXPECT_GE(s.scanPhase, 0.0f);
        EXPECT_LT(s.scanPhase, 1.0f);
    }
    for (float x : more) EXPECT_NEAR(x, 1.0f, 1e-6f);  // crossfade weights add up to 1
}

TEST(Saturation, ShapeAndOutOfRangeInputs) {
    TestInstrument t;  // the shaper table is filled at construction
    ToneEngine& e = t.engine();
    const float* T = e.shaperTable;
    float buffer[] = {0.0f, 1.0f, -1.0f, 10.0f, -10.0f, kNaN, kInf, -kInf, 6.0f};
    saturate(e.shaperTable, e.shaperSize, e.shaperDrive, buffer, 9);
    EXPECT_EQ(buffer[0], 0.0f);
    const float u = 1.0f * 0.15f * 512.0f;  // 76.8
    EXPECT_EQ(buffer[1], T[76] + (T[77] - T[76]) * (u - 76.0f));
    EXPECT_NEAR(buffer[1], std::atan(0.375f) / std::atan(2.5f), 1e-4f);
    EXPECT_EQ(buffer[2], -buffer[1]);
    EXPECT_GT(buffer[3], 1.0f);  // beyond the table: the extended last segment
    EXPECT_EQ(buffer[3], T[511] + (T[511] - T[510]) * (768.0f - 511.0f));
    EXPECT_EQ(buffer[4], -buffer[3]);
    EXPECT_NEAR(buffer[8], std::atan(0.375f * 6.0f) / std::atan(2.5f), 1e-4f);
    keepFinite(buffer, 9);
    for (float x : buffer) EXPECT_TRUE(std::isfinite(x));
}

TEST(Saturation, OutputCleaningKeepsNormalNumbers) {
    float buffer[] = {1e-40f, -1e-39f, kNaN, kInf, 1e-30f, -0.5f, std::numeric_limits<float>::min()};
    keepFinite(buffer, 7);
    const float expected[] = {0.0f, 0.0f, 0.0f, 0.0f, 1e-30f, -0.5f, std::numeric_limits<float>::min()};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer[i], expected[i]) << i;
}
