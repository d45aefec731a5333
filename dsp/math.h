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

#include "dsp/processor_path.h"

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

// out[i] = cosine(x[i]) (sine(x[i])) for i < count, four at a time in double-precision lanes
// (the same operations as cosine and sine, so the same bits); out may be x. Any thread: the
// scanner's crossfade weights on the audio thread, the table builders elsewhere.
void cosineLanes(const float* x, float* out, int32_t count);
void sineLanes(const float* x, float* out, int32_t count);
// The two forms that those choose between: the baseline (every processor) and AVX2 (only where
// the processor has it); their tables below.
void cosineLanesBaseline(const float* x, float* out, int32_t count);
void cosineLanesAvx2(const float* x, float* out, int32_t count);
void sineLanesBaseline(const float* x, float* out, int32_t count);
void sineLanesAvx2(const float* x, float* out, int32_t count);

// cosineLanes for arguments that the caller guarantees to lie in 0 .. pi (as floats, the
// range of the scanner's crossfade arguments): the same bits, without the range test. Its
// two forms as above, and a third of eight lanes (only where the processor has AVX-512 F, VL
// and DQ).
void cosineLanesBounded(const float* x, float* out, int32_t count);
void cosineLanesBoundedBaseline(const float* x, float* out, int32_t count);
void cosineLanesBoundedAvx2(const float* x, float* out, int32_t count);
void cosineLanesBoundedAvx512(const float* x, float* out, int32_t count);

// The forms by path: cosine and sine lanes (Scalar: the baseline form, AVX-512: the AVX2 form)
// and the bounded cosine (Scalar: the baseline form).
using LanesForm = void (*)(const float* x, float* out, int32_t count);
extern const PathForms<LanesForm> kCosineLaneForms, kSineLaneForms, kBoundedCosineLaneForms;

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

// sin r = r + r^3 P(r^2) and cos r = 1 + r^2 Q(r^2) on |r| <= pi/4: Chebyshev fits of P
// (degree 4) and Q (degree 5), relative errors below 2e-14 and 3e-16, far below a float's
// half unit (3e-8), so the rounded result is the correctly rounded one except within that
// distance of a halfway point.
constexpr double kSin[5] = {-0x1.555555555516bp-3, 0x1.1111110fd3d36p-7, -0x1.a019fd9b33ec6p-13, 0x1.71d9a9f2979b6p-19,
                            -0x1.aa2856d49fffbp-26};
constexpr double kCos[6] = {-0x1.ffffffffffffap-2, 0x1.5555555554137p-5,   -0x1.6c16c1691d88bp-10,
                            0x1.a019fc7b490dbp-16, -0x1.27e0f57747046p-22, 0x1.1c06478637feap-29};

// Both polynomials in Estrin's order (short dependency chains), for a double or a vector of
// doubles alike: every lane does the scalar operations. Tag keeps the instantiations of a
// unit built for another processor apart from the baseline ones.
template <class D, class Tag = BaselineTag>
inline D sinOfReduced(D r) {
    const D z = r * r;
    const D z2 = z * z;
    const D p = (kSin[0] + kSin[1] * z) + z2 * ((kSin[2] + kSin[3] * z) + z2 * kSin[4]);
    return r + (r * z) * p;
}

template <class D, class Tag = BaselineTag>
inline D cosOfReduced(D r) {
    const D z = r * r;
    const D z2 = z * z;
    const D q = (kCos[0] + kCos[1] * z) + z2 * ((kCos[2] + kCos[3] * z) + z2 * (kCos[4] + kCos[5] * z));
    return 1.0 + z * q;
}

}  // namespace mathdetail

}  // namespace fennomar
