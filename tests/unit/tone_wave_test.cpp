// The wave table builder: segments, the five shapes, the taper and the normalisation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tone/wave_builder.h"

using namespace fennomar;

namespace {

// Draws single wave components into zeroed tables and compares the entries with closed formulas,
// then runs the later stages on tables of their own. A component is split into segments by its
// repeats, each segment is filled by its shape, and the result is scaled by the gain and added to
// what the table holds. The window and the normalisation work in place afterwards, and the last
// test chains all three in that order. Most tables have 441 entries, the length at 44.1 kHz,
// because an odd length exposes how remainders are shared out.
constexpr double kTwoPi = 6.283185307179586;

// Fills p1 onwards in list order; the fields not listed stay 0 from the memset. A list may hold at
// most seven values, as the index into fields is not checked.
WaveComponent component(int8_t shape, int8_t repeats, float gain, std::initializer_list<float> p) {
    WaveComponent c;
    std::memset(&c, 0, sizeof c);
    c.shape = shape;
    c.repeats = repeats;
    c.gain = gain;
    float* fields[7] = {&c.p1, &c.p2, &c.p3, &c.p4, &c.p5, &c.p6, &c.p7};
    int i = 0;
    for (float v : p) *fields[i++] = v;
    return c;
}

// Starts from zeros because Add accumulates, so the result is this component alone, neither
// windowed nor normalised.
std::vector<float> drawn(const WaveComponent& c, int32_t n = 441) {
    std::vector<float> table(n, 0.0f);
    buildWave(WaveMode::Add, n, table.data(), &c);
    return table;
}

// Segments have the truncated length and the last one takes the remainder: 441 / 30 gives 14, and
// 441 - 29 * 14 = 35 for the last. The sign of repeats is dropped, 0 counts as 1 and the limit is
// 30. -128 has no positive int8_t counterpart and must still reach that limit.
TEST(WaveBuilder, SegmentLengths) {
    struct Case {
        int8_t repeats;
        int32_t segments, first, last;
    };
    const Case cases[] = {
        {1, 1, 441, 441}, {2, 2, 220, 221},  {30, 30, 14, 35},   {-3, 3, 147, 147},
        {0, 1, 441, 441}, {100, 30, 14, 35}, {-128, 30, 14, 35}, {40, 30, 14, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.repeats));
        const int32_t s = segmentCount(c.repeats);
        EXPECT_EQ(s, c.segments);
        EXPECT_EQ(segmentLength(441, s, 0), c.first);
        EXPECT_EQ(segmentLength(441, s, s - 1), c.last);
    }
}

// Each part gets its share of the sum of the seven parameters, truncated, and the last part takes
// what is left. With six ones over 441 entries, 441 / 6 = 73.5 gives 73 five times and 441 - 365 =
// 76 at the end. Negative and NaN shares become 0, and the parts never add up to more than w.
TEST(WaveBuilder, PulsePartLengths) {
    struct Case {
        std::initializer_list<float> p;
        int32_t w;
        int32_t parts[kPulseParts];
    };
    const Case cases[] = {
        {{1, 1, 1, 0, 1, 1, 1}, 441, {73, 73, 73, 0, 73, 73, 76}},
        {{1, 0, 0, 0, 0, 0, 0}, 441, {441, 0, 0, 0, 0, 0, 0}},
        {{-1, 2, 0, 0, 0, 0, 0}, 441, {0, 882 - 441, 0, 0, 0, 0, 0}},  // high part stops at w
        {{0, 0, 0, 0, 0, 0, 1}, 10, {0, 0, 0, 0, 0, 0, 10}},
        {{std::numeric_limits<float>::quiet_NaN(), 1, 1, 1, 1, 1, 1}, 50, {0, 0, 0, 0, 0, 0, 50}},
        {{0x1p100f, 0x1p100f, 0, 0, 0, 0, 0}, 20, {10, 10, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        int32_t parts[kPulseParts];
        ASSERT_TRUE(pulsePartLengths(component(LinearPulse, 1, 1, c.p), c.w, parts));
        for (int i = 0; i < kPulseParts; ++i) EXPECT_EQ(parts[i], c.parts[i]) << "part " << i;
    }
    int32_t parts[kPulseParts];
    // The parameters sum to 0, so there is nothing to divide by: the lengths are refused and the
    // pulse adds nothing to the table.
    EXPECT_FALSE(pulsePartLengths(component(CosinePulse, 1, 1, {1, -1, 0, 0, 0, 0, 0}), 441, parts));
    EXPECT_EQ(drawn(component(CosinePulse, 1, 1, {1, -1, 0, 0, 0, 0, 0})), std::vector<float>(441, 0.0f));
}

TEST(WaveBuilder, PulseShapesFollowTheirParts) {
    // 1,1,1,0,1,1,1 over 441 entries: rise 0..72, high 73..145, fall 146..218, negative fall
    // 219..291, low 292..364, return 365..440.
    const auto linear = drawn(component(LinearPulse, 1, 1, {1, 1, 1, 0, 1, 1, 1}));
    const auto cosine = drawn(component(CosinePulse, 1, 1, {1, 1, 1, 0, 1, 1, 1}));
    struct Probe {
        int at;
        float linear, cosine;
    };
    // These probes sit at part edges or at an exact midpoint (38 of 76 entries), where the linear
    // and cosine ramps agree.
    const Probe probes[] = {
        {0, 0.0f, 0.0f},     {73, 1.0f, 1.0f},    {145, 1.0f, 1.0f},   {146, 1.0f, 1.0f},        {219, 0.0f, 0.0f},
        {292, -1.0f, -1.0f}, {364, -1.0f, -1.0f}, {365, -1.0f, -1.0f}, {365 + 38, -0.5f, -0.5f},
    };
    for (const Probe& p : probes) {
        EXPECT_NEAR(linear[p.at], p.linear, 1e-6) << p.at;
        EXPECT_NEAR(cosine[p.at], p.cosine, 1e-6) << p.at;
    }
    EXPECT_EQ(linear[1], 1.0f * (1.0f / 73.0f));
    // Entry 36 of 73 is just off the midpoint: the cosine ramp gives 0.4892 there and the linear
    // one 0.4932, so this line tells the two shapes apart.
    EXPECT_NEAR(cosine[36], (1.0 - std::cos(3.141592653589793 * 36 / 73)) * 0.5, 1e-6);
}

TEST(WaveBuilder, Shapes) {
    const int32_t n = 441;
    // PmSine without modulation is one sine period per segment, whatever p1 is.
    const auto pure = drawn(component(PmSine, 1, 1, {7, 0}));
    const auto sine2 = drawn(component(PmSine, 2, 0.5f, {3, 0}));
    for (int i = 0; i < n; i += 7) {
        EXPECT_NEAR(pure[i], std::sin(kTwoPi * i / n), 2e-6) << i;
        // The second segment starts its own period at entry 220 and is one entry longer, so
        // position and width both depend on the half.
        const int s = i < 220 ? i : i - 220;
        const int w = i < 220 ? 220 : 221;
        EXPECT_NEAR(sine2[i], 0.5 * std::sin(kTwoPi * s / w), 2e-6) << i;
    }
    // HarmonicStack p3 = 3: harmonics 1, 2, 3 with amplitude 1/3 each.
    const auto stack = drawn(component(HarmonicStack, 1, 1, {1, 1, 3}));
    for (int i = 0; i < n; i += 11) {
        const double x = kTwoPi * i / n;
        EXPECT_NEAR(stack[i], (std::sin(x) + std::sin(2 * x) + std::sin(3 * x)) / 3, 1e-5) << i;
    }
    // p2 = 0 stacks trunc(p3) copies of one sine of amplitude 1/p3: the sine itself while the
    // count is drawn whole (300 is above what earlier versions drew), kMaxStackSines/p3 of it
    // above the bound.
    const float above = static_cast<float>(kMaxStackSines + 1000);
    const auto whole = drawn(component(HarmonicStack, 1, 1, {1, 0, 300}));
    const auto bounded = drawn(component(HarmonicStack, 1, 1, {1, 0, above}));
    for (int i = 0; i < n; i += 13) {
        // The tolerance is wider than for a single sine because the rounding of 300 additions
        // builds up.
        EXPECT_NEAR(whole[i], std::sin(kTwoPi * i / n), 1e-4) << i;
        EXPECT_NEAR(bounded[i], std::sin(kTwoPi * i / n) * kMaxStackSines / above, 1e-3) << i;
    }
    // With p3 = 0 one sine at harmonic p1 is drawn at full amplitude. Entry 55 lies near the crest
    // of the second harmonic, where the first would give only about 0.71.
    const auto single = drawn(component(HarmonicStack, 1, 1, {2, 5, 0}));
    EXPECT_NEAR(single[n / 8], std::sin(kTwoPi * 2 * (n / 8) / n), 2e-6);
    EXPECT_EQ(drawn(component(HarmonicStack, 1, 1, {1, 1, -2})), std::vector<float>(n, 0.0f));
    // SteppedSine: a hold of 0 is a plain sine; 1 holds each value for two entries, 1.5 for three.
    const auto plain = drawn(component(SteppedSine, 1, 1, {1, 0}));
    const auto two = drawn(component(SteppedSine, 1, 1, {1, 1}));
    const auto three = drawn(component(SteppedSine, 1, 1, {1, 1.5f}));
    for (int i = 0; i < n; ++i) {
        // Exact equality: the held shapes must reuse the very values of the plain sine, not ones
        // computed at shifted positions.
        EXPECT_EQ(plain[i], pure[i]) << i;
        EXPECT_EQ(two[i], pure[i - i % 2]) << i;
        EXPECT_EQ(three[i], pure[i - i % 3]) << i;
    }
    // repeats -3 draws as 3; shape 0 (and any unknown shape) adds nothing.
    EXPECT_EQ(drawn(component(PmSine, -3, 1, {2, 0.3f})), drawn(component(PmSine, 3, 1, {2, 0.3f})));
    EXPECT_EQ(drawn(component(0, 1, 1, {1, 1, 1})), std::vector<float>(n, 0.0f));
    EXPECT_EQ(drawn(component(6, 1, 1, {1, 1, 1})), std::vector<float>(n, 0.0f));
}

// Two passes at gain 0.5 must equal one at gain 1, which fails if Add overwrites the table or
// ignores the gain.
TEST(WaveBuilder, AddAccumulatesWithGain) {
    std::vector<float> table(441, 0.0f);
    const WaveComponent c = component(PmSine, 1, 0.5f, {1, 0});
    buildWave(WaveMode::Add, 441, table.data(), &c);
    buildWave(WaveMode::Add, 441, table.data(), &c);
    const auto once = drawn(component(PmSine, 1, 1, {1, 0}));
    for (int i = 0; i < 441; i += 13) EXPECT_NEAR(table[i], once[i], 1e-6);
    buildWave(WaveMode::Clear, 441, table.data());
    EXPECT_EQ(table, std::vector<float>(441, 0.0f));
}

TEST(WaveBuilder, Normalise) {
    // The peak is the largest magnitude, here 2, so the factor is 0.95 / 2 = 0.475 and the signs
    // stay.
    float pair[2] = {0.5f, -2.0f};
    buildWave(WaveMode::Normalise, 2, pair);
    EXPECT_FLOAT_EQ(pair[0], 0.2375f);
    EXPECT_FLOAT_EQ(pair[1], -0.95f);
    float zeros[3] = {0, 0, 0};
    // A peak of 0 has no usable factor, so silence stays silence instead of turning into NaN.
    buildWave(WaveMode::Normalise, 3, zeros);
    EXPECT_EQ(zeros[0], 0.0f);
    // A peak so small that 0.95/peak overflows still scales to 0.95.
    float tiny[2] = {FLT_TRUE_MIN, -2 * FLT_TRUE_MIN};
    buildWave(WaveMode::Normalise, 2, tiny);
    EXPECT_FLOAT_EQ(tiny[1], -0.95f);
    EXPECT_FLOAT_EQ(tiny[0], 0.475f);
    // n = 0 and an absent table do nothing.
    buildWave(WaveMode::Normalise, 0, pair);
    buildWave(WaveMode::Clear, 5, nullptr);
    EXPECT_FLOAT_EQ(pair[1], -0.95f);
}

TEST(WaveBuilder, Window) {
    std::vector<float> ones(441, 1.0f);
    // 441 * 0.005 * 100 = 220.5 gives 220 entries a side, which leaves entry 220 alone between the
    // ramps at full level.
    applyWindow(441, ones.data(), 100);  // ramps of 220 entries meet in the middle
    EXPECT_EQ(ones[0], 0.0f);
    EXPECT_EQ(ones[440], 0.0f);
    EXPECT_EQ(ones[220], 1.0f);
    EXPECT_NEAR(ones[110], 0.5, 1e-6);
    EXPECT_EQ(ones[219], ones[221]);
    std::vector<float> small(441, 1.0f);
    applyWindow(441, small.data(), 22);  // trunc(441 * 0.005 * 22) = 48 entries per side
    EXPECT_EQ(small[0], 0.0f);
    EXPECT_LT(small[47], 1.0f);
    // The left ramp covers entries 0 to 47 and the right one 393 to 440, so 48 and 392 are the
    // outermost untouched entries.
    EXPECT_EQ(small[48], 1.0f);
    EXPECT_EQ(small[392], 1.0f);
    EXPECT_LT(small[393], 1.0f);
    for (int8_t percent : {int8_t{0}, int8_t{-10}, int8_t{-128}}) {
        std::vector<float> same(441, 1.0f);
        applyWindow(441, same.data(), percent);
        EXPECT_EQ(same, std::vector<float>(441, 1.0f));
    }
    std::vector<float> overlap(441, 1.0f);
    // 127 percent gives 280 entries a side, so entries 161 to 279 lie in both ramps.
    applyWindow(441, overlap.data(), 127);  // ramps overlap: the middle is multiplied twice
    EXPECT_LT(overlap[220], 1.0f);
}

// Hostile parameters: bounded work, no index overflow, finite tables.
TEST(WaveBuilder, HostileComponentsStayFiniteAndBounded) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Some values sit at the edge of a conversion: 1e-40f has a reciprocal too large for a float,
    // and 2147483000.0f fits int32_t but its double does not.
    const WaveComponent cases[] = {
        component(HarmonicStack, 1, 1, {1, 1, 3.0e38f}),
        component(HarmonicStack, -128, 1, {1, 1e-3f, 2.0e9f}),
        component(HarmonicStack, 1, 1, {1, 1, nan}),
        component(HarmonicStack, 1, 1, {1, 1, 1e-40f}),
        component(HarmonicStack, 1, 1, {inf, inf, inf}),
        component(SteppedSine, 1, 1, {1, 3.0e38f}),
        component(SteppedSine, 1, 1, {1, inf}),
        component(SteppedSine, 1, 1, {1, nan}),
        component(SteppedSine, 1, 1, {1, 2147483000.0f}),
        component(PmSine, 1, 1, {3.0e38f, 3.0e38f}),
        component(PmSine, 1, inf, {1, 0.5f}),
        component(PmSine, 1, nan, {nan, nan}),
        component(LinearPulse, 1, FLT_MAX, {inf, 1, 1, 1, 1, 1, 1}),
        component(CosinePulse, 1, 1, {-FLT_MAX, FLT_MAX, 1, 1, 1, 1, 1}),
        component(CosinePulse, 30, 1, {nan, nan, nan, nan, nan, nan, nan}),
    };
    for (const WaveComponent& c : cases) {
        std::vector<float> table(1920, 0.0f);
        // Repeated adding lets large gains pile up before the window and the normalisation see the
        // table.
        for (int k = 0; k < 3; ++k) buildWave(WaveMode::Add, 1920, table.data(), &c);
        applyWindow(1920, table.data(), 127);
        buildWave(WaveMode::Normalise, 1920, table.data());
        for (float v : table) ASSERT_TRUE(std::isfinite(v)) << int(c.shape) << " " << c.p1 << " " << c.p2;
    }
    // Huge sums overflow only as far as finite values go: the entry keeps its last finite sum.
    std::vector<float> table(10, 0.0f);
    // A quarter of a sine period at gain FLT_MAX: from entry 4 on, the sine is above 0.5, so the
    // second add would pass FLT_MAX there.
    const WaveComponent big = component(HarmonicStack, 1, FLT_MAX, {0.25f, 0, 1});
    buildWave(WaveMode::Add, 10, table.data(), &big);
    buildWave(WaveMode::Add, 10, table.data(), &big);
    for (float v : table) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
