// Filter design: the worked coefficients, the limits written back, and designs that must
// never give a filter that blows up.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "dsp/biquad.h"

using namespace fennomar;

namespace {

Biquad filter(int8_t type, float frequency, float q, float mix = 1.0f) {
    Biquad f;
    initBiquad(f);
    f.type = type;
    f.frequency = frequency;
    f.q = q;
    f.mix = mix;
    return f;
}

// Runs the section (direct form I, as the processing does) on a unit impulse followed by a
// full-scale sine at the corner and reports the largest magnitude seen.
float peakResponse(const Biquad& f, float rate) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, peak = 0;
    const double w = 6.283185307179586 * f.frequency / rate;
    for (int i = 0; i < 200000; ++i) {
        const double x = (i == 0 ? 1.0 : 0.0) + std::sin(w * i);
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        peak = std::fmax(peak, std::fabs(y));
    }
    return static_cast<float>(peak);
}

TEST(FilterDesign, BandPassAt1500HzWorkedNumbers) {
    Biquad f = filter(BandPass, 1500.0f, 0.3f);
    design(f, 44100.0f);
    // Single-precision steps give a1 = -1.9119385 where exact arithmetic gives -1.911938.
    EXPECT_NEAR(f.b0, 0.0217762, 1e-6);
    EXPECT_EQ(f.b1, 0.0f);  // flushed to exactly 0
    EXPECT_NEAR(f.b2, -0.0217762, 1e-6);
    EXPECT_NEAR(f.a1, -1.9119385, 1e-6);
    EXPECT_NEAR(f.a2, 0.956448, 1e-6);
    EXPECT_EQ(f.b0, -f.b2);
    EXPECT_EQ(f.x1, 0.0f);
}

TEST(FilterDesign, LimitsWrittenBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int8_t type;
        float rate, frequency, q, mix;
        float wantFrequency, wantQ, wantMix;
    };
    const Case cases[] = {
        {LowPass, 44100, 20000, 0.9f, 1, 20000, 0.9f, 1},
        {LowPass, 32000, 20000, 0.9f, 1, 15680, 0.9f, 1},
        {LowPass, 44100, 50, 0.9f, 1, 100, 0.9f, 1},
        {HighPass, 44100, 5, 0.9f, 1, 10, 0.9f, 1},
        {HighPass, 44100, 0.2f, 0.9f, 1, 10, 0.9f, 1},
        {LowPass, 44100, 0.2f, 0.9f, 1, 100, 0.9f, 1},
        {BandPass, 44100, 0.2f, 0.3f, 1, 0.5f, 0.3f, 1},
        {BandPass, 44100, nan, 0.3f, 1, 0.5f, 0.3f, 1},
        {HighPass, 44100, 1000, 0, 1, 1000, 0.707f, 1},
        {HighPass, 44100, 1000, nan, 1, 1000, 0.707f, 1},
        {HighPass, 44100, 1000, 0.9f, 0.5f, 1000, 0.9f, 0.5f},
        {HighPass, 44100, 1000, 0.9f, 0, 1000, 0.9f, 1},
        {HighPass, 44100, 1000, 0.9f, 1.5f, 1000, 0.9f, 1},
        {HighPass, 44100, 1000, 0.9f, nan, 1000, 0.9f, 1},
        // Mends: a high-pass corner where the section would be unstable (from half the rate
        // up to the rate, and the same band above each further multiple), and an unusable Q.
        {HighPass, 44100, 22050, 0.9f, 1, 0.49f * 44100, 0.9f, 1},
        {HighPass, 44100, 30000, 0.9f, 1, 0.49f * 44100, 0.9f, 1},
        {HighPass, 44100, 1e9f, 0.9f, 1, 0.49f * 44100, 0.9f, 1},
        // Stable designs above half the rate keep their frequency.
        {HighPass, 44100, 50000, 0.9f, 1, 50000, 0.9f, 1},
        {BandPass, 44100, 30000, 0.3f, 1, 30000, 0.3f, 1},
        {BandPass, 22050, 30000, 0.3f, 1, 30000, 0.3f, 1},
        {HighPass, 44100, 1000, -2, 1, 1000, 0.707f, 1},
        {BandPass, 44100, 1000, std::numeric_limits<float>::infinity(), 1, 1000, 0.707f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.frequency << " at " << c.rate);
        Biquad f = filter(c.type, c.frequency, c.q, c.mix);
        design(f, c.rate);
        EXPECT_EQ(f.frequency, c.wantFrequency);
        EXPECT_EQ(f.q, c.wantQ);
        EXPECT_EQ(f.mix, c.wantMix);
    }
}

TEST(FilterDesign, StableDesignsAboveHalfTheRate) {
    // Between half the rate and the rate the band-pass's alpha stays positive: a finite,
    // stable section, designed as below half the rate.
    Biquad bp = filter(BandPass, 30000.0f, 0.3f);
    design(bp, 44100.0f);
    EXPECT_NEAR(bp.b0, 0.316221, 1e-6);
    EXPECT_EQ(bp.b1, 0.0f);
    EXPECT_EQ(bp.b2, -bp.b0);
    EXPECT_NEAR(bp.a1, 0.580162, 1e-6);
    EXPECT_NEAR(bp.a2, 0.367559, 1e-6);
    // Above the rate the high-pass is the design for its corner less the rate (sine and
    // cosine repeat; only the rounding of the angle differs).
    Biquad above = filter(HighPass, 50000.0f, 0.9f);
    Biquad below = filter(HighPass, 5900.0f, 0.9f);
    design(above, 44100.0f);
    design(below, 44100.0f);
    EXPECT_EQ(above.frequency, 50000.0f);
    for (auto [a, b] : {std::pair{above.b0, below.b0}, std::pair{above.b1, below.b1}, std::pair{above.b2, below.b2},
                        std::pair{above.a1, below.a1}, std::pair{above.a2, below.a2}})
        EXPECT_NEAR(a, b, 1e-6);
    EXPECT_NEAR(above.b0, 0.589501, 1e-6);
    EXPECT_NEAR(above.a1, -0.943494, 1e-6);
    EXPECT_NEAR(above.a2, 0.414511, 1e-6);
    // Close to half the rate and to the rate the band-pass's sinh overflows, and a high-pass
    // a hair above the rate rounds to a pole outside the unit circle: those pass their input.
    for (auto [type, frequency] : {std::pair{BandPass, 22050.0f}, std::pair{BandPass, 44100.0f},
                                   std::pair{BandPass, 44099.0f}, std::pair{HighPass, 44100.0f}}) {
        Biquad f = filter(type, frequency, type == BandPass ? 0.3f : 0.9f);
        design(f, 44100.0f);
        EXPECT_EQ(f.frequency, frequency) << int(type) << " " << frequency;
        EXPECT_EQ(f.b0, 1.0f) << int(type) << " " << frequency;
        EXPECT_EQ(f.a1, 0.0f) << int(type) << " " << frequency;
        EXPECT_EQ(f.a2, 0.0f) << int(type) << " " << frequency;
    }
}

TEST(FilterDesign, RateZeroChangesNothing) {
    Biquad f = filter(HighPass, 5, 0, 3);
    f.b0 = 0.125f;
    design(f, 0.0f);
    design(f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.frequency, 5.0f);
    EXPECT_EQ(f.q, 0.0f);
    EXPECT_EQ(f.mix, 3.0f);
    EXPECT_EQ(f.b0, 0.125f);
}

TEST(FilterDesign, UnknownTypeKeepsCoefficients) {
    Biquad f = filter(2, 1000, 0.9f);
    f.b0 = 0.5f;
    design(f, 44100.0f);
    EXPECT_EQ(f.b0, 0.5f);
}

TEST(FilterDesign, CookbookShapes) {
    // DC and Nyquist gains of the two main filters: 0 and 1, 1 and 0.
    Biquad hp = filter(HighPass, 100, 0.9f);
    Biquad lp = filter(LowPass, 5000, 0.9f);
    design(hp, 48000.0f);
    design(lp, 48000.0f);
    const auto dc = [](const Biquad& f) { return (f.b0 + f.b1 + f.b2) / (1 + f.a1 + f.a2); };
    const auto nyquist = [](const Biquad& f) { return (f.b0 - f.b1 + f.b2) / (1 - f.a1 + f.a2); };
    EXPECT_NEAR(dc(hp), 0.0, 1e-6);
    EXPECT_NEAR(nyquist(hp), 1.0, 1e-5);
    EXPECT_NEAR(dc(lp), 1.0, 1e-5);
    EXPECT_NEAR(nyquist(lp), 0.0, 1e-6);
}

// Whatever the frequency, Q and rate, the section is finite and its response stays bounded.
TEST(FilterDesign, NoUnstableSections) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float rates[] = {8000, 22050, 44100, 192000, 384000};
    const float frequencies[] = {0,     0.5f,  10,    1500,  3999,   4000,  11025,   22049.99f, 22050, 22050.01f, 30000,
                                 44100, 44101, 50000, 96000, 191999, 1e30f, FLT_MAX, inf,       -inf,  nan,       -5};
    const float qs[] = {0.3f, 0.9f, 0, nan, inf, -1, 1e-30f};
    for (float rate : rates)
        for (int8_t type : {HighPass, LowPass, BandPass})
            for (float frequency : frequencies)
                for (float q : qs) {
                    SCOPED_TRACE(testing::Message() << int(type) << " f " << frequency << " q " << q << " r " << rate);
                    Biquad f = filter(type, frequency, q);
                    design(f, rate);
                    ASSERT_TRUE(std::isfinite(f.b0) && std::isfinite(f.b1) && std::isfinite(f.b2) &&
                                std::isfinite(f.a1) && std::isfinite(f.a2));
                    ASSERT_LT(std::fabs(f.a2), 1.0f);
                    // The low-pass is limited to 0.49 of the rate; the others keep a corner
                    // above half the rate only with both poles inside the unit circle.
                    if (type == LowPass) {
                        ASSERT_LT(f.frequency, 0.5f * rate);
                    }
                    if (!(f.frequency < 0.5f * rate)) {
                        ASSERT_LT(std::fabs(f.a1), 1.0f + f.a2);
                    }
                }
    // Simulated over 200000 frames, the corner cases stay bounded.
    for (float frequency : {22049.99f, 22050.0f, 30000.0f, 44100.0f, 44101.0f, 50000.0f, 1e30f, inf, nan})
        for (int8_t type : {HighPass, LowPass, BandPass}) {
            Biquad f = filter(type, frequency, type == BandPass ? 0.3f : 0.9f);
            design(f, 44100.0f);
            EXPECT_LT(peakResponse(f, 44100.0f), 1e4f) << int(type) << " " << frequency;
        }
}

TEST(FilterDesign, LowCornersAtHighRatesStayAsDesigned) {
    // The lowest corners each type allows at 384 kHz are ordinary designs, not the fallback.
    for (int8_t type : {HighPass, LowPass, BandPass}) {
        Biquad f = filter(type, 0.5f, type == BandPass ? 0.3f : 0.9f);
        design(f, 384000.0f);
        EXPECT_NE(f.a1, 0.0f) << int(type);
        EXPECT_GT(f.a2, 0.99f) << int(type);
    }
}

}  // namespace
