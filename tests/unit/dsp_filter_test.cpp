// Filter design: the worked coefficients, the limits written back, the exact stability test,
// and designs that must never give a filter that blows up, alone or through the instrument.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "dsp/biquad.h"
#include "instrument_fixture.h"

using namespace fennomar;

namespace {

Biquad filter(int8_t type, float frequency, float q) {
    Biquad f;
    initBiquad(f);
    f.type = type;
    f.frequency = frequency;
    f.q = q;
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
        float rate, frequency, q;
        float wantFrequency, wantQ;
    };
    const Case cases[] = {
        {LowPass, 44100, 20000, 0.9f, 20000, 0.9f},
        {LowPass, 32000, 20000, 0.9f, 15680, 0.9f},
        {LowPass, 44100, 50, 0.9f, 100, 0.9f},
        {HighPass, 44100, 5, 0.9f, 10, 0.9f},
        {HighPass, 44100, 0.2f, 0.9f, 10, 0.9f},
        {LowPass, 44100, 0.2f, 0.9f, 100, 0.9f},
        {BandPass, 44100, 0.2f, 0.3f, 0.5f, 0.3f},
        {BandPass, 44100, nan, 0.3f, 0.5f, 0.3f},
        {HighPass, 44100, 1000, 0, 1000, 0.707f},
        {HighPass, 44100, 1000, nan, 1000, 0.707f},
        // Mends: a high-pass corner where the section would be unstable (from half the rate
        // up to the rate, and the same band above each further multiple), and an unusable Q.
        {HighPass, 44100, 22050, 0.9f, 0.49f * 44100, 0.9f},
        {HighPass, 44100, 30000, 0.9f, 0.49f * 44100, 0.9f},
        {HighPass, 44100, 1e9f, 0.9f, 0.49f * 44100, 0.9f},
        // Stable designs above half the rate keep their frequency.
        {HighPass, 44100, 50000, 0.9f, 50000, 0.9f},
        {BandPass, 44100, 30000, 0.3f, 30000, 0.3f},
        {BandPass, 22050, 30000, 0.3f, 30000, 0.3f},
        {HighPass, 44100, 1000, -2, 1000, 0.707f},
        {BandPass, 44100, 1000, std::numeric_limits<float>::infinity(), 1000, 0.707f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.frequency << " at " << c.rate);
        Biquad f = filter(c.type, c.frequency, c.q);
        design(f, c.rate);
        EXPECT_EQ(f.frequency, c.wantFrequency);
        EXPECT_EQ(f.q, c.wantQ);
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
    Biquad f = filter(HighPass, 5, 0);
    f.b0 = 0.125f;
    design(f, 0.0f);
    design(f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(f.frequency, 5.0f);
    EXPECT_EQ(f.q, 0.0f);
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

// Both poles strictly inside the unit circle, decided exactly from the float coefficients:
// |a2| < 1 and |a1| < 1 + a2, with 1 + a2 held exactly as the pair hi + lo.
bool polesStrictlyInside(float a1, float a2) {
    if (!(std::fabs(a2) < 1.0f)) return false;
    const double hi = 1.0 + static_cast<double>(a2);
    const double lo = static_cast<double>(a2) - (hi - 1.0);
    // |a1| - hi is exact when |a1| lies within a factor 2 of hi; otherwise its sign alone
    // decides, far from lo.
    return std::fabs(static_cast<double>(a1)) - hi < lo;
}

TEST(FilterDesign, PolesInsideIsExact) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float below1 = std::nextafter(1.0f, 0.0f);
    struct Case {
        float a1, a2;
        bool inside;
    };
    const Case cases[] = {
        {0, 0, true},          // the section that passes its input
        {-1.5f, 0.5f, false},  // a real pole exactly at z = 1
        {std::nextafter(-1.5f, 0.0f), 0.5f, true},
        {-1.5f, std::nextafter(0.5f, 1.0f), true},
        {1.5f, 0.5f, false},  // exactly at z = -1
        {-2, 1, false},       // a double pole at 1
        {0, 1, false},        // a pair on the circle
        {0, -1, false},
        {0, below1, true},
        {-1.99999988f, 0.99999988f, false},  // a2 = 1 - 2^-23, |a1| = 1 + a2: on the circle
        {-1.99999976f, 0.99999988f, true},
        // 1 + a2 is not a float (nor a double): the sum must not be rounded first.
        {1, 1e-20f, true},
        {1, -1e-20f, false},
        {std::nextafter(1.0f, 2.0f), 1e-20f, false},
        // |a1| below 0.5 with a2 close to -1.
        {0.25f, -0.75f, false},
        {std::nextafter(0.25f, 0.0f), -0.75f, true},
        {5.9604645e-8f, -below1, false},  // |a1| = 2^-24 = 1 + a2
        {1e-40f, -below1, true},
        {nan, 0, false},
        {0, nan, false},
        {2.5f, 0.9f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polesInside(c.a1, c.a2), c.inside) << c.a1 << " " << c.a2;
        EXPECT_EQ(polesStrictlyInside(c.a1, c.a2), c.inside) << c.a1 << " " << c.a2;
    }
    // Near the edge |a1| = 1 + a2 over a2 of every magnitude: the two exact forms agree.
    uint32_t seed = 1;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float a2 = std::ldexp(static_cast<float>(seed >> 8) / 16777216.0f, -static_cast<int>(seed % 40)) *
                         ((seed & 0x10u) ? -1.0f : 1.0f);
        float a1 = 1.0f + a2;
        for (int k = 0; k < 3; ++k, a1 = std::nextafter(a1, 3.0f))
            for (float sign : {-1.0f, 1.0f}) {
                const float b1 = sign * std::nextafter(a1, 0.0f);
                ASSERT_EQ(polesInside(b1, a2), polesStrictlyInside(b1, a2)) << b1 << " " << a2;
                ASSERT_EQ(polesInside(sign * a1, a2), polesStrictlyInside(sign * a1, a2)) << a1 << " " << a2;
            }
    }
}

// Whatever the frequency, Q and rate, the section is finite and both its poles lie strictly
// inside the unit circle (or it is the section that passes its input).
TEST(FilterDesign, NoUnstableSections) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float rates[] = {8000, 22050, 44100, 48000, 96000, 192000, 384000};
    std::vector<float> frequencies = {0,     0.5f,      10,    1500,  3999,  4000,  11025, 22049.99f,
                                      22050, 22050.01f, 30000, 44100, 44101, 50000, 96000, 191999,
                                      1e30f, FLT_MAX,   inf,   -inf,  nan,   -5};
    // Low band-pass centres and high-pass corners, where the cosine rounds to within a few
    // units of 1 and the rounded poles can land on or just outside the circle.
    for (int k = 1; k <= 160; ++k) frequencies.push_back(0.25f * static_cast<float>(k));
    const float qs[] = {0.3f, 0.9f, 0, nan, inf, -1, 1e-30f};
    int passing = 0;
    for (float rate : rates)
        for (int8_t type : {HighPass, LowPass, BandPass})
            for (float frequency : frequencies)
                for (float q : qs) {
                    SCOPED_TRACE(testing::Message() << int(type) << " f " << frequency << " q " << q << " r " << rate);
                    Biquad f = filter(type, frequency, q);
                    design(f, rate);
                    ASSERT_TRUE(std::isfinite(f.b0) && std::isfinite(f.b1) && std::isfinite(f.b2) &&
                                std::isfinite(f.a1) && std::isfinite(f.a2));
                    ASSERT_TRUE(polesStrictlyInside(f.a1, f.a2)) << f.a1 << " " << f.a2;
                    // The low-pass is limited to 0.49 of the rate.
                    if (type == LowPass) {
                        ASSERT_LT(f.frequency, 0.5f * rate);
                    }
                    if (f.b0 == 1.0f && f.b1 == 0.0f && f.b2 == 0.0f && f.a1 == 0.0f && f.a2 == 0.0f) ++passing;
                }
    EXPECT_GT(passing, 0);  // the scan reaches designs that pass their input
    // Simulated over 200000 frames, the corner cases stay bounded.
    for (float frequency : {22049.99f, 22050.0f, 30000.0f, 44100.0f, 44101.0f, 50000.0f, 1e30f, inf, nan})
        for (int8_t type : {HighPass, LowPass, BandPass}) {
            Biquad f = filter(type, frequency, type == BandPass ? 0.3f : 0.9f);
            design(f, 44100.0f);
            EXPECT_LT(peakResponse(f, 44100.0f), 1e4f) << int(type) << " " << frequency;
        }
}

TEST(FilterDesign, LowCornersAtHighRatesStayAsDesigned) {
    // The lowest corners the high-pass and the low-pass allow at 384 kHz are ordinary designs,
    // not the section that passes its input. (The band-pass's lowest centre there, 0.5 Hz,
    // rounds to a pole on or outside the circle: the table below.)
    for (int8_t type : {HighPass, LowPass}) {
        Biquad f = filter(type, 0.5f, 0.9f);
        design(f, 384000.0f);
        EXPECT_NE(f.a1, 0.0f) << int(type);
        EXPECT_GT(f.a2, 0.99f) << int(type);
    }
    // Nor does the band-pass's lowest centre at a rate where its rounded poles stay inside.
    Biquad f = filter(BandPass, 0.5f, 0.3f);
    design(f, 96000.0f);
    EXPECT_NE(f.a1, 0.0f);
    EXPECT_GT(f.a2, 0.99f);
}

// A held note through the instrument, from a program record whose band-pass centre or
// high-pass corner is replaced (as a chunk or the developer file can bring it): the largest
// output magnitude over the given time.
float heldNotePeak(float rate, int8_t type, float frequency, float seconds) {
    TestInstrument t(rate);
    ProgramRecord record = t.engine().bank[1];  // "A.Guitar 2": the band path at full share
    if (type == BandPass)
        record.bandFreq = frequency;
    else
        record.hpfFreq = frequency;
    t.engine().bank[5] = record;
    applyProgram(t.instrument, 5);
    handleMidi(t.instrument, 0x90, 40, 100);
    constexpr int32_t kBlock = 1024;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    float peak = 0.0f;
    for (int32_t done = 0; done < static_cast<int32_t>(rate * seconds); done += kBlock) {
        renderBlock(t.instrument, outputs, kBlock);
        for (int32_t i = 0; i < kBlock; ++i) peak = std::fmax(peak, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
    }
    return peak;
}

// Every centre and corner of the low scan (0.25 to 40 Hz) whose section grew without bound,
// reaching 5e4 to 2e35 within 3 s (at 44.1 and 48 kHz after about 2 s, above within 0.8 s),
// and the edge values, at each rate: the output stays at the note's own level.
TEST(FilterDesign, LowCornersThroughTheInstrumentStayBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate, seconds;
        std::vector<float> bandPass, highPass;
    };
    const Case cases[] = {
        {44100, 3, {0.75f, 1}, {}},
        {48000, 3, {1}, {}},
        {96000, 1.5f, {1.25f, 2, 2.75f}, {}},
        {192000, 1, {0.25f, 0.75f, 2.25f, 2.5f, 4, 5.5f, 5.75f, 7.25f}, {}},
        {384000,
         1,
         {1, 1.5f, 2.75f, 3.25f, 4.5f, 5, 6.25f, 8, 9.75f, 11, 11.5f, 12.75f, 13.25f, 14.5f},
         {13, 13.25f, 13.5f, 0, nan}},
    };
    for (const Case& c : cases) {
        std::vector<float> bandPass = c.bandPass;
        for (float edge : {0.0f, -3.0f, nan, 0.5f}) bandPass.push_back(edge);  // 0.5 Hz: the design's clamp
        for (auto [type, frequencies] :
             {std::pair{BandPass, &std::as_const(bandPass)}, std::pair{HighPass, &c.highPass}})
            for (float frequency : *frequencies) {
                const float peak = heldNotePeak(c.rate, type, frequency, c.seconds);
                EXPECT_LT(peak, 4.0f) << int(type) << " " << frequency << " Hz at " << c.rate;
                EXPECT_GT(peak, 0.05f) << int(type) << " " << frequency << " Hz at " << c.rate;
            }
    }
}

}  // namespace
