// The engine's own transcendental functions. Every sound-related value that needs a sine,
// cosine, arctangent, hyperbolic sine or power goes through these, so the Linux and Windows
// builds (whose C libraries differ in the last bits, and glibc even per processor) compute
// the same bits on every x86-64 processor. Each is evaluated in double precision with IEEE
// additions, subtractions, multiplications and divisions only (no fused multiply-add, no
// x87), then rounded once to single precision: the result is within one unit in the last
// place of the correctly rounded single-precision value for every finite input, and in fact
// correctly rounded except where the exact value lies within about 1e-15 relative of a
// halfway point. Any thread.
#pragma once

#include <cstdint>

namespace fennomar {

float sine(float x);
float cosine(float x);
// The cosine of a single-precision argument in double precision (within a few units in the
// last double place), for the steps that the engine takes in double before rounding back.
double cosineWide(float x);
float arctangent(float x);
float hyperbolicSine(float x);
// x to the power y, with the special cases of C's powf (0, infinities, NaN, negative bases
// with whole exponents).
float power(float x, float y);

// Arguments below this magnitude take the short reduction (two-part pi/2) that the lane
// versions share; larger ones the exact reduction of their whole binary expansion.
constexpr float kShortReductionLimit = 524288.0f;  // 2^19

// The pieces of the short reduction, shared with the lane versions so that they do the same
// operations in the same order: x = k pi/2 + r with k the nearest integer to x 2/pi.
namespace mathdetail {

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kShifter = 0x1.8p52;                    // adding it rounds to an integer
constexpr double kPiOverTwoHigh = 0x1.921fb544p+0;       // 31 significant bits: k x it is exact
constexpr double kPiOverTwoLow = 0x1.0b4611a626331p-34;  // pi/2 - kPiOverTwoHigh

// Taylor coefficients of sin r = r + r^3 (S3 + r^2 (S5 + ...)) and cos r = 1 + r^2 (C2 + ...),
// enough terms for |r| <= pi/4 to stay far below a double's rounding.
constexpr double kSin[8] = {-0x1.5555555555555p-3,  0x1.1111111111111p-7,   -0x1.a01a01a01a01ap-13,
                            0x1.71de3a556c734p-19,  -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33,
                            -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49};
constexpr double kCos[9] = {-0x1.0000000000000p-1,  0x1.5555555555555p-5,   -0x1.6c16c16c16c17p-10,
                            0x1.a01a01a01a01ap-16,  -0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29,
                            -0x1.93974a8c07c9dp-37, 0x1.ae7f3e733b81fp-45,  -0x1.6827863b97d97p-53};

}  // namespace mathdetail

}  // namespace fennomar
