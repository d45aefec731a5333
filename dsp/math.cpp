#include "dsp/math.h"
#include "dsp/math_lanes.h"

#include <bit>
#include <cstring>

namespace fennomar {

using namespace mathdetail;

namespace {

// 2/pi to 320 bits, most significant word first: floor(2/pi x 2^320).
constexpr uint32_t kTwoOverPiBits[10] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599,
                                         0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0};

constexpr double kPiOverTwo = 0x1.921fb54442d18p+0;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;

// atan(k/8) for k = 0 .. 8.
constexpr double kAtanEighths[9] = {0.0,
                                    0x1.fd5ba9aac2f6ep-4,
                                    0x1.f5b75f92c80ddp-3,
                                    0x1.6f61941e4def1p-2,
                                    0x1.dac670561bb4fp-2,
                                    0x1.1e00babdefeb4p-1,
                                    0x1.4978fa3269ee1p-1,
                                    0x1.700a7c5784634p-1,
                                    0x1.921fb54442d18p-1};

// 1/n! for n = 2 .. 14: the Taylor series of e^z for |z| <= ln(2)/2.
constexpr double kExp[13] = {0x1.0000000000000p-1,  0x1.5555555555555p-3,  0x1.5555555555555p-5,  0x1.1111111111111p-7,
                             0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-16, 0x1.71de3a556c734p-19,
                             0x1.27e4fb7789f5cp-22, 0x1.ae64567f544e4p-26, 0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33,
                             0x1.93974a8c07c9dp-37};

struct Reduced {
    double r;   // x - k pi/2, |r| <= pi/4 (a hair more where x 2/pi rounds at a half)
    int32_t k;  // quarter turns, only k mod 4 matters
};

// x = k pi/2 + r for |x| < 2^19: k x kPiOverTwoHigh is exact and so is its subtraction from
// x (both are multiples of 2^-32 within a factor two of each other, or k is 0).
inline Reduced reduceShort(float x) {
    const double xd = static_cast<double>(x);
    const double kd = (xd * kTwoOverPi + kShifter) - kShifter;
    return {(xd - kd * kPiOverTwoHigh) - kd * kPiOverTwoLow, static_cast<int32_t>(kd)};
}

// Bits [s, s + 127] (counted from the least significant end) of floor(2/pi x 2^320).
constexpr unsigned __int128 twoOverPiWindow(int s) {
    auto word = [](int j) -> unsigned __int128 { return j >= 0 && j < 10 ? kTwoOverPiBits[9 - j] : 0u; };
    const int j = s / 32, offset = s % 32;
    unsigned __int128 low = word(j) | (word(j + 1) << 32) | (word(j + 2) << 64) | (word(j + 3) << 96);
    if (offset == 0) return low;
    return (low >> offset) | (word(j + 4) << (128 - offset));
}

// The long reduction's exponents: x = m 2^e with e from -4 (|x| = 2^19) to 104 (the largest floats).
constexpr int kLowestLongExponent = -4;
constexpr int kLongExponents = 109;

struct WindowTable {
    unsigned __int128 w[kLongExponents];
};

// W for each exponent, floor(2^(e+126) 2/pi) mod 2^128, made at compile time.
constexpr WindowTable makeWindows() {
    WindowTable t{};
    for (int i = 0; i < kLongExponents; ++i) t.w[i] = twoOverPiWindow(194 - (i + kLowestLongExponent));
    return t;
}
constexpr WindowTable kWindows = makeWindows();

// A signed 128-bit integer to double, rounded to nearest as the full conversion rounds: when
// the upper 64 bits alone reach 2^55, the lower ones only decide as a sticky bit below the
// rounding place, so one 64-bit conversion gives the same double.
inline double toDouble(__int128 v) {
    const auto top = static_cast<int64_t>(v >> 64);
    const auto low = static_cast<uint64_t>(v);
    constexpr int64_t kLimit = int64_t{1} << 55;
    if (top >= kLimit || top < -kLimit) return static_cast<double>(top | static_cast<int64_t>(low != 0)) * 0x1p64;
    return static_cast<double>(v);
}

// x = k pi/2 + r for any finite |x| >= 2^19, from the exact product of x's 24-bit significand
// with the bits of 2/pi that matter modulo four quarter turns.
Reduced reduceLong(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const int e = static_cast<int>((bits >> 23) & 0xFF) - 150;  // x = m 2^e, e in -4 .. 104
    const uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
    // (m 2^e 2/pi) mod 4 = (m x W) mod 2^128 in units of 2^-126, W = floor(2^(e+126) 2/pi) mod 2^128.
    const unsigned __int128 p = static_cast<unsigned __int128>(m) * kWindows.w[e - kLowestLongExponent];
    int32_t k = static_cast<int32_t>(static_cast<uint64_t>(p >> 126));
    // The fraction of a quarter turn, taken to the nearest quarter: -1/2 .. 1/2 in units of 2^-128.
    const auto fraction = static_cast<__int128>(p << 2);
    if (fraction < 0) k += 1;
    double r = toDouble(fraction) * 0x1p-128 * kPiOverTwo;
    if (bits >> 31) {
        r = -r;
        k = -k;
    }
    return {r, k};
}

inline Reduced reduce(float x) {
    if (x > -kShortReductionLimit && x < kShortReductionLimit) return reduceShort(x);
    return reduceLong(x);
}

// The double-precision forms for cosineWide: Taylor series with enough terms for |r| <= pi/4
// to stay below a double's rounding.
constexpr double kSinWide[8] = {-0x1.5555555555555p-3,  0x1.1111111111111p-7,   -0x1.a01a01a01a01ap-13,
                                0x1.71de3a556c734p-19,  -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33,
                                -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49};
constexpr double kCosWide[9] = {-0x1.0000000000000p-1,  0x1.5555555555555p-5,   -0x1.6c16c16c16c17p-10,
                                0x1.a01a01a01a01ap-16,  -0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29,
                                -0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45,  -0x1.6827863b97d97p-53};

double sinWide(double r) {
    const double r2 = r * r;
    double p = kSinWide[7];
    for (int i = 6; i >= 0; --i) p = kSinWide[i] + r2 * p;
    return r + (r * r2) * p;
}

double cosWide(double r) {
    const double r2 = r * r;
    double p = kCosWide[8];
    for (int i = 7; i >= 0; --i) p = kCosWide[i] + r2 * p;
    return 1.0 + r2 * p;
}

// sin(k pi/2 + r) for quarter k.
inline double sineOfReduced(const Reduced& a, int32_t quarter) {
    const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(a.k) + static_cast<uint32_t>(quarter));
    const double v = (q & 1) ? cosOfReduced(a.r) : sinOfReduced(a.r);
    return (q & 2) ? -v : v;
}

inline bool isFinite(float x) { return (std::bit_cast<uint32_t>(x) & 0x7F800000u) != 0x7F800000u; }

// 2^t for -1100 < t < 1100, within a few units in the last double place.
double exp2Wide(double t) {
    const double kd = (t + kShifter) - kShifter;
    const double z = (t - kd) * kLn2;  // t - kd is exact, |z| <= ln(2)/2
    double p = kExp[12];
    for (int i = 11; i >= 0; --i) p = kExp[i] + z * p;
    const double e = 1.0 + (z + (z * z) * p);
    // 2^kd in two factors, each a normal double.
    const auto k = static_cast<int64_t>(kd);
    const int64_t k1 = k / 2, k2 = k - k1;
    const double s1 = std::bit_cast<double>(static_cast<uint64_t>(k1 + 1023) << 52);
    const double s2 = std::bit_cast<double>(static_cast<uint64_t>(k2 + 1023) << 52);
    return e * s1 * s2;
}

// log2 x for a finite x > 0 given as a double.
double log2Wide(double x) {
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    // m in [sqrt(1/2), sqrt(2)).
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m = std::bit_cast<double>(bits);
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        e += 1;
    }
    // ln m = 2 atanh s = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1)/(m + 1), |s| < 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 1.0 / 23.0;
    for (int n = 21; n >= 3; n -= 2) p = 1.0 / static_cast<double>(n) + s2 * p;
    const double ln = 2.0 * (s + (s * s2) * p);
    return static_cast<double>(e) + ln * kInverseLn2;
}

// Whether y is a whole number, and whether that number is odd.
bool isInteger(float y) {
    if (!(y > -0x1p24f && y < 0x1p24f)) return true;  // from 2^24 on every float is whole
    return static_cast<float>(static_cast<int32_t>(y)) == y;
}
bool isOddInteger(float y) {
    if (!(y > -0x1p24f && y < 0x1p24f)) return false;  // from 2^24 on every float is even
    const auto i = static_cast<int32_t>(y);
    return static_cast<float>(i) == y && (i & 1) != 0;
}

}  // namespace

float sine(float x) {
    if (!isFinite(x)) return x - x;
    if (x == 0.0f) return x;  // keeps the sign of zero
    return static_cast<float>(sineOfReduced(reduce(x), 0));
}

float cosine(float x) {
    if (!isFinite(x)) return x - x;
    return static_cast<float>(sineOfReduced(reduce(x), 1));
}

void cosineLanesBaseline(const float* x, float* out, int32_t count) { sineLanesIn<BaselineTag, 1>(x, out, count); }
void sineLanesBaseline(const float* x, float* out, int32_t count) { sineLanesIn<BaselineTag, 0>(x, out, count); }
void cosineLanesBoundedBaseline(const float* x, float* out, int32_t count) {
    boundedCosineLanes<BaselineTag, 4>(x, out, count);
}

constexpr PathForms<LanesForm> kCosineLaneForms{
    "cosine lanes", {cosineLanesBaseline, cosineLanesBaseline, cosineLanesAvx2, cosineLanesAvx2}};
constexpr PathForms<LanesForm> kSineLaneForms{"sine lanes",
                                              {sineLanesBaseline, sineLanesBaseline, sineLanesAvx2, sineLanesAvx2}};
constexpr PathForms<LanesForm> kBoundedCosineLaneForms{
    "bounded cosine lanes",
    {cosineLanesBoundedBaseline, cosineLanesBoundedBaseline, cosineLanesBoundedAvx2, cosineLanesBoundedAvx512}};

void cosineLanes(const float* x, float* out, int32_t count) { kCosineLaneForms.inUse()(x, out, count); }
void sineLanes(const float* x, float* out, int32_t count) { kSineLaneForms.inUse()(x, out, count); }
void cosineLanesBounded(const float* x, float* out, int32_t count) { kBoundedCosineLaneForms.inUse()(x, out, count); }

double cosineWide(float x) {
    if (!isFinite(x)) return static_cast<double>(x - x);
    const Reduced a = reduce(x);
    const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(a.k) + 1u);
    const double v = (q & 1) ? cosWide(a.r) : sinWide(a.r);
    return (q & 2) ? -v : v;
}

float arctangent(float x) {
    if (x != x) return x + x;
    const double a = x < 0.0f ? -static_cast<double>(x) : static_cast<double>(x);
    const bool inverted = a > 1.0;
    const double t = inverted ? 1.0 / a : a;  // 0 .. 1
    // atan t = atan c + atan((t - c)/(1 + t c)), c = k/8 nearest to t, |(t - c)/(1 + t c)| <= 1/16.
    const int k = static_cast<int>(t * 8.0 + 0.5);
    const double c = static_cast<double>(k) * 0.125;
    const double u = (t - c) / (1.0 + t * c);
    const double u2 = u * u;
    double p = -1.0 / 15.0;
    for (int n = 13; n >= 3; n -= 2) p = ((n & 2) ? -1.0 : 1.0) / static_cast<double>(n) + u2 * p;
    double v = kAtanEighths[k] + (u + (u * u2) * p);
    if (inverted) v = kPiOverTwo - v;
    return static_cast<float>(x < 0.0f ? -v : v);
}

float hyperbolicSine(float x) {
    if (!isFinite(x) || x == 0.0f) return x + x;  // NaN, infinities and signed zeros pass
    const double a = x < 0.0f ? -static_cast<double>(x) : static_cast<double>(x);
    double v;
    if (a < 1.0) {
        // x + x^3/3! + ... + x^19/19!
        const double a2 = a * a;
        double p = 1.0 / 121645100408832000.0;  // 1/19!
        double factorial = 121645100408832000.0;
        for (int n = 19; n > 3; n -= 2) {
            factorial /= static_cast<double>(n * (n - 1));
            p = 1.0 / factorial + a2 * p;
        }
        v = a + (a * a2) * p;
    } else {
        // Beyond 200 the single-precision result is infinite anyway.
        const double e = exp2Wide((a < 200.0 ? a : 200.0) * kInverseLn2);
        v = (e - 1.0 / e) * 0.5;
    }
    return static_cast<float>(x < 0.0f ? -v : v);
}

float power(float x, float y) {
    if (y == 0.0f || x == 1.0f) return 1.0f;
    if (x != x || y != y) return x + y;
    if (x < 0.0f && isFinite(y) && !isInteger(y)) return (x - x) / (x - x);  // NaN
    const bool negative = (std::bit_cast<uint32_t>(x) >> 31) != 0 && isOddInteger(y);
    const float base = x < 0.0f ? -x : (x == 0.0f ? 0.0f : x);
    float result;
    if (!isFinite(y)) {
        if (base == 1.0f) return 1.0f;  // (-1)^inf
        result = (base < 1.0f) == (y < 0.0f) ? std::bit_cast<float>(0x7F800000u) : 0.0f;
        return result;
    }
    if (base == 0.0f) {
        result = y < 0.0f ? std::bit_cast<float>(0x7F800000u) : 0.0f;
    } else if (!isFinite(base)) {
        result = y < 0.0f ? 0.0f : base;
    } else {
        double t = static_cast<double>(y) * log2Wide(static_cast<double>(base));
        // Outside +-200 the single-precision result has overflowed or vanished.
        t = t > 200.0 ? 200.0 : (t < -200.0 ? -200.0 : t);
        result = static_cast<float>(exp2Wide(t));
    }
    return negative ? -result : result;
}

}  // namespace fennomar
