// The engine's transcendental functions against the C library's double-precision ones, whose
// results rounded to single precision serve as the reference: within one unit in the last
// place over dense sweeps of the inputs the engine can give them (and far beyond), and the
// special values of C's functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dsp/math.h"

using namespace fennomar;

namespace {

// Distance in units in the last place between two floats of one sign (or zeros).
int64_t ulpDistance(float a, float b) {
    auto ordered = [](float x) {
        const auto i = static_cast<int64_t>(std::bit_cast<int32_t>(x));
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : i;
    };
    return std::llabs(ordered(a) - ordered(b));
}

struct Sweep {
    float from, to;   // inclusive, same sign
    uint32_t stride;  // bit patterns skipped between two tested inputs
};

struct Worst {
    int64_t ulps = 0;
    float at = 0.0f;
    int64_t notCorrectlyRounded = 0;
    int64_t tested = 0;
};

// Every stride-th float of each sweep, and its negation.
Worst sweep(const std::function<float(float)>& ours, const std::function<double(double)>& reference,
            std::initializer_list<Sweep> ranges) {
    Worst w;
    for (const Sweep& s : ranges) {
        const uint32_t first = std::bit_cast<uint32_t>(s.from), last = std::bit_cast<uint32_t>(s.to);
        for (uint64_t b = first; b <= last; b += s.stride) {
            for (float x :
                 {std::bit_cast<float>(static_cast<uint32_t>(b)), -std::bit_cast<float>(static_cast<uint32_t>(b))}) {
                const float want = static_cast<float>(reference(static_cast<double>(x)));
                const float got = ours(x);
                const int64_t d = ulpDistance(got, want);
                ++w.tested;
                if (d != 0) ++w.notCorrectlyRounded;
                if (d > w.ulps) {
                    w.ulps = d;
                    w.at = x;
                }
            }
        }
    }
    return w;
}

std::string describe(const Worst& w) {
    return "worst " + std::to_string(w.ulps) + " ulp at " + std::to_string(w.at) + "; " +
           std::to_string(w.notCorrectlyRounded) + " of " + std::to_string(w.tested) + " not correctly rounded";
}

}  // namespace

// Wave tables, the LFO sine, the fade curve, the filter design and the window all take sines
// and cosines of phases up to a few turns; hostile wave parameters of a program record can
// give any float, which the sweep up to 1e38 covers.
TEST(DspMath, SineAndCosineWithinOneUlp) {
    const auto ranges = {Sweep{0.0f, 1e-30f, 99991}, Sweep{1e-30f, 1e-3f, 3001},    Sweep{1e-3f, 7.0f, 211},
                         Sweep{7.0f, 30.0f, 97},     Sweep{30.0f, 524288.0f, 9973}, Sweep{524288.0f, 1e38f, 100003}};
    const Worst s = sweep(
        sine, [](double x) { return std::sin(x); }, ranges);
    EXPECT_LE(s.ulps, 1) << describe(s);
    const Worst c = sweep(
        cosine, [](double x) { return std::cos(x); }, ranges);
    EXPECT_LE(c.ulps, 1) << describe(c);
    // Correct rounding fails only within about 1e-15 of a halfway point.
    EXPECT_LT(s.notCorrectlyRounded, s.tested / 100000 + 1) << describe(s);
    EXPECT_LT(c.notCorrectlyRounded, c.tested / 100000 + 1) << describe(c);
    // The scanner's crossfade arguments, pi x f for every f = i / 2^20 in 0 .. 1.
    for (int i = 0; i <= 1 << 20; ++i) {
        const float x = 3.14159265358979f * (static_cast<float>(i) * 0x1p-20f);
        ASSERT_LE(ulpDistance(cosine(x), static_cast<float>(std::cos(static_cast<double>(x)))), 1) << x;
    }
}

// The filter design rounds -2 cos(w0), taken in double, to single precision.
TEST(DspMath, WideCosineRoundsLikeTheDoubleStep) {
    const Worst w =
        sweep([](float x) { return static_cast<float>(-2.0 * cosineWide(x)); },
              [](double x) { return -2.0 * std::cos(x); }, {Sweep{1e-6f, 3.2f, 101}, Sweep{3.2f, 1e30f, 70001}});
    EXPECT_LE(w.ulps, 1) << describe(w);
    for (float x : {0.0f, 0.5f, 1.0f, 3.0f, 1e5f, 1e20f}) {
        const double want = std::cos(static_cast<double>(x));
        EXPECT_NEAR(cosineWide(x), want, 4e-16) << x;
    }
}

// The saturation table reads atan(i x 0.0048828125) for i = 0 .. 511.
TEST(DspMath, ArctangentWithinOneUlp) {
    const Worst w = sweep(
        arctangent, [](double x) { return std::atan(x); },
        {Sweep{0.0f, 1e-20f, 99991}, Sweep{1e-20f, 0.01f, 2003}, Sweep{0.01f, 3.0f, 61}, Sweep{3.0f, 3e38f, 30011}});
    EXPECT_LE(w.ulps, 1) << describe(w);
    for (int i = 0; i < 512; ++i) {
        const float x = static_cast<float>(i) * 0.0048828125f;
        EXPECT_LE(ulpDistance(arctangent(x), static_cast<float>(std::atan(static_cast<double>(x)))), 1) << i;
    }
}

// The band-pass design's sinh of the bandwidth term; beyond about 89.4 the result overflows.
TEST(DspMath, HyperbolicSineWithinOneUlp) {
    const Worst w = sweep(hyperbolicSine, [](double x) { return std::sinh(x); },
                          {Sweep{0.0f, 1e-20f, 99991}, Sweep{1e-20f, 0.01f, 2003}, Sweep{0.01f, 100.0f, 53},
                           Sweep{100.0f, 3e38f, 99991}});
    EXPECT_LE(w.ulps, 1) << describe(w);
}

// Key frequencies 2^((n - 69)/12) and bend ranges 2^(v/12): powers of two at every exponent
// the engine forms, dense exponents of 2, and other bases.
TEST(DspMath, PowerWithinOneUlp) {
    const Worst two = sweep([](float y) { return power(2.0f, y); }, [](double y) { return std::pow(2.0, y); },
                            {Sweep{0.0f, 1e-20f, 99991}, Sweep{1e-20f, 0.01f, 3001}, Sweep{0.01f, 160.0f, 41}});
    EXPECT_LE(two.ulps, 1) << describe(two);
    for (int n = 0; n < 128; ++n) {
        const float y = static_cast<float>(n - 69) * 0.083333336f;
        EXPECT_LE(ulpDistance(power(2.0f, y), static_cast<float>(std::pow(2.0, static_cast<double>(y)))), 1) << n;
    }
    int64_t worst = 0;
    uint32_t seed = 12345u;
    for (int i = 0; i < 400000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = std::bit_cast<float>(0x00800000u + (seed >> 1) % 0x7E800000u);  // normal, positive
        seed = seed * 1664525u + 1013904223u;
        float y = (static_cast<float>(seed >> 8) * 0x1p-24f - 0.5f) * 64.0f;
        const float want = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
        if (!std::isfinite(want) || want == 0.0f) continue;
        const int64_t d = ulpDistance(power(x, y), want);
        worst = d > worst ? d : worst;
        ASSERT_LE(d, 1) << x << " ^ " << y;
    }
}

TEST(DspMath, SpecialValuesFollowTheCLibrary) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (float x : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(sine(x)));
        EXPECT_TRUE(std::isnan(cosine(x)));
        EXPECT_TRUE(std::isnan(cosineWide(x)));
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(sine(-0.0f)), std::bit_cast<uint32_t>(-0.0f));
    EXPECT_EQ(cosine(0.0f), 1.0f);
    EXPECT_EQ(arctangent(inf), static_cast<float>(std::atan(1e300)));
    EXPECT_EQ(arctangent(-inf), -arctangent(inf));
    EXPECT_TRUE(std::isnan(arctangent(nan)));
    EXPECT_EQ(hyperbolicSine(inf), inf);
    EXPECT_EQ(hyperbolicSine(-200.0f), -inf);
    EXPECT_TRUE(std::isnan(hyperbolicSine(nan)));
    // power: the cases of C's powf.
    struct Case {
        float x, y;
    };
    const Case cases[] = {{2.0f, 0.0f},  {nan, 0.0f},    {1.0f, nan},     {nan, 1.0f},     {-8.0f, 1.0f / 3.0f},
                          {-2.0f, 3.0f}, {-2.0f, 2.0f},  {-2.0f, -3.0f},  {0.0f, -1.0f},   {-0.0f, -1.0f},
                          {-0.0f, 3.0f}, {0.0f, 2.0f},   {inf, 2.0f},     {inf, -2.0f},    {-inf, 3.0f},
                          {-inf, -3.0f}, {0.5f, inf},    {0.5f, -inf},    {2.0f, inf},     {2.0f, -inf},
                          {-1.0f, inf},  {2.0f, 200.0f}, {2.0f, -200.0f}, {2.0f, -149.0f}, {10.0f, 38.5f}};
    for (const Case& c : cases) {
        const float want = std::pow(c.x, c.y), got = power(c.x, c.y);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << c.x << " ^ " << c.y;
        } else {
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << c.x << " ^ " << c.y;
        }
    }
}

// The lane sine and cosine give the scalar bits, in both of their forms, for the scanner's
// crossfade arguments and for any other input (large, non-finite, negative, signed zeros;
// counts not a multiple of 4); the bounded cosine over a dense sweep of its range 0 .. pi.
TEST(DspMath, LaneSineAndCosineGiveTheScalarBits) {
    std::vector<float> x;
    for (int i = 0; i <= 1 << 18; ++i) x.push_back(3.14159265358979f * (static_cast<float>(i) * 0x1p-18f));
    // Every float just around the quarter turns, where the reduction changes polynomial.
    for (float edge : {0.7853982f, 1.5707964f, 2.3561945f})
        for (int i = -2000; i <= 2000; ++i)
            x.push_back(std::bit_cast<float>(static_cast<uint32_t>(std::bit_cast<int32_t>(edge) + i)));
    x.push_back(3.14159265358979f);
    const size_t bounded = x.size();  // 0 .. pi up to here
    uint32_t seed = 99u;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x.push_back(std::bit_cast<float>(seed));  // every kind of float, NaNs included
    }
    for (float v : {524287.9f, 524288.0f, -524288.0f, 1e30f, -0.0f, std::numeric_limits<float>::infinity()})
        x.push_back(v);
    x.push_back(0.5f);  // a count that leaves a remainder
    x.push_back(0.0f);
    using Lanes = void (*)(const float*, float*, int32_t);
    struct Form {
        const char* name;
        Lanes lanes;
        float (*scalar)(float);
        size_t count;
    };
    std::vector<Form> forms = {{"cosine", cosineLanes, cosine, x.size()},
                               {"cosine baseline", cosineLanesBaseline, cosine, x.size()},
                               {"sine", sineLanes, sine, x.size()},
                               {"sine baseline", sineLanesBaseline, sine, x.size()},
                               {"bounded cosine", cosineLanesBounded, cosine, bounded},
                               {"bounded cosine baseline", cosineLanesBoundedBaseline, cosine, bounded}};
    // The forms of the paths the processor has (the table walk names the skipped ones).
    if (voicePathAvailable(VoicePath::Avx2)) {
        forms.push_back({"cosine AVX2", cosineLanesAvx2, cosine, x.size()});
        forms.push_back({"sine AVX2", sineLanesAvx2, sine, x.size()});
        forms.push_back({"bounded cosine AVX2", cosineLanesBoundedAvx2, cosine, bounded});
    }
    if (voicePathAvailable(VoicePath::Avx512))
        forms.push_back({"bounded cosine AVX-512", cosineLanesBoundedAvx512, cosine, bounded});
    for (const Form& f : forms) {
        std::vector<float> out(f.count);
        f.lanes(x.data(), out.data(), static_cast<int32_t>(f.count));
        for (size_t i = 0; i < f.count; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(f.scalar(x[i])))
                << f.name << " x " << x[i];
    }
}

// The bounded cosine forms take a shorter way for a register whose lanes all lie in one
// quarter turn of the reduction (k = 0: the polynomial of x itself; k = 1 or 2: x less pi/2's
// parts once or twice): every float around each quarter's edge (pi/4, 3 pi/4 and 5 pi/4), at
// every alignment of the lanes, so that registers wholly below, wholly above and mixed all occur.
TEST(DspMath, BoundedCosineAtTheQuarterTurnsGivesTheScalarBits) {
    std::vector<float> x;
    for (float edgeValue : {0x1.921fb6p-1f, 0x1.2d97c8p+1f, 0x1.f6a7a4p+1f}) {
        const int32_t edge = std::bit_cast<int32_t>(edgeValue);
        for (int32_t i = -64; i <= 64; ++i) x.push_back(std::bit_cast<float>(edge + i));
    }
    using Lanes = void (*)(const float*, float*, int32_t);
    std::vector<Lanes> forms = {cosineLanesBoundedBaseline};
    if (voicePathAvailable(VoicePath::Avx2)) forms.push_back(cosineLanesBoundedAvx2);
    if (voicePathAvailable(VoicePath::Avx512)) forms.push_back(cosineLanesBoundedAvx512);
    for (Lanes lanes : forms)
        for (size_t start = 0; start < 8; ++start) {
            std::vector<float> out(x.size() - start);
            lanes(x.data() + start, out.data(), static_cast<int32_t>(out.size()));
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(cosine(x[start + i])))
                    << "x " << x[start + i] << " from " << start;
        }
}
