// The lane sine and cosine's body, for dsp/math.cpp (baseline), dsp/math_avx2.cpp (AVX2) and
// dsp/math_avx512.cpp (AVX-512), each instantiating it with a tag of its own; the bounded
// cosine lanes also for the sweep's weights (dsp/scanner_lanes.h). Not for other units.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/math.h"

namespace fennomar {

using namespace mathdetail;

// The sign bits of four 64-bit lanes (bit k: lane k), in one instruction per register.
template <class Tag, class V>
inline int signBits64(const V& v) {
#if defined(__AVX2__)
    __m256d m;
    std::memcpy(&m, &v, sizeof m);
    return _mm256_movemask_pd(m);
#else
    __m128d low, high;
    std::memcpy(&low, &v, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
    return _mm_movemask_pd(low) | _mm_movemask_pd(high) << 2;
#endif
}

// The sign bits of four 32-bit lanes.
template <class Tag, class V>
inline int signBits32(const V& v) {
    __m128 m;
    std::memcpy(&m, &v, sizeof m);
    return _mm_movemask_ps(m);
}

// quarter 1: the cosine, 0: the sine (which keeps the sign of a zero argument).
template <class Tag, int quarter>
inline void sineLanesIn(const float* x, float* out, int32_t count) {
    typedef float Lanes4f __attribute__((vector_size(16)));
    typedef int32_t Lanes4i __attribute__((vector_size(16)));
    typedef double Lanes4d __attribute__((vector_size(32)));
    typedef int64_t Lanes4l __attribute__((vector_size(32)));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes4f xf;
        std::memcpy(&xf, x + i, sizeof xf);
        // The short reduction of every lane; a lane outside its range (or not finite) is
        // reduced as 0 here and redone by cosine() below.
        const Lanes4i inRange = (xf > -kShortReductionLimit) & (xf < kShortReductionLimit);
        const Lanes4d xd = __builtin_convertvector(inRange ? xf : Lanes4f{}, Lanes4d);
        // t holds k in its low significand bits: k mod 4 is read from there.
        const Lanes4d t = xd * kTwoOverPi + kShifter;
        const Lanes4d kd = t - kShifter;
        const Lanes4d r = (xd - kd * kPiOverTwoHigh) - kd * kPiOverTwoLow;
        const Lanes4l q = reinterpret_cast<Lanes4l>(t) + quarter;  // k + quarter
        // Each lane takes the cosine polynomial where k + quarter is odd, the sine one
        // where it is even; when all four agree (neighbouring arguments mostly do) only that
        // one is evaluated, with the same operations.
        const Lanes4l odd = (q & 1) != 0;
        const int oddLanes = signBits64<Tag>(odd);
        Lanes4d v;
        if (oddLanes == 0xF)
            v = cosOfReduced<Lanes4d, Tag>(r);
        else if (oddLanes == 0)
            v = sinOfReduced<Lanes4d, Tag>(r);
        else
            v = odd ? cosOfReduced<Lanes4d, Tag>(r) : sinOfReduced<Lanes4d, Tag>(r);
        v = (q & 2) != 0 ? -v : v;
        Lanes4f result = __builtin_convertvector(v, Lanes4f);
        if (quarter == 0) result = xf == 0.0f ? xf : result;
        if (__builtin_expect(signBits32<Tag>(inRange) != 0xF, 0))
            for (int k = 0; k < 4; ++k)
                if (!inRange[k]) result[k] = quarter == 0 ? sine(x[i + k]) : cosine(x[i + k]);
        std::memcpy(out + i, &result, sizeof result);
    }
    for (; i < count; ++i) out[i] = quarter == 0 ? sine(x[i]) : cosine(x[i]);
}

// The bounded cosine of N lanes (4 or 8) of a register, for arguments in 0 .. pi (as floats):
// every lane does sineLanesIn's operations for quarter 1 without the range test, so the bits
// are those of cosine(). Eight lanes take one 512-bit register of doubles where the unit is
// built for AVX-512 F and DQ. The lane loop below (boundedCosineLanes, which the scanner's sweep
// also takes) runs it over arrays.
template <int N>
struct CosineRegisters;
template <>
struct CosineRegisters<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef int32_t I __attribute__((vector_size(16)));
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t L __attribute__((vector_size(32)));
};
template <>
struct CosineRegisters<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef int32_t I __attribute__((vector_size(32)));
    typedef double D __attribute__((vector_size(64)));
    typedef int64_t L __attribute__((vector_size(64)));
};

// The quarter turns of the reduction: k = 1 from kFirstQuarterEnd on (the float nearest pi/4,
// whose own k is 1), 2 from kThirdQuarterStart (the float nearest 3 pi/4 whose k is 2), 3 from
// kFifthQuarterStart; k grows with x (every step of the reduction does).
constexpr float kFirstQuarterEnd = 0x1.921fb6p-1f;
constexpr float kThirdQuarterStart = 0x1.2d97c8p+1f;
constexpr float kFifthQuarterStart = 0x1.f6a7a4p+1f;

// The doubles of N floats: one conversion of the whole register where the unit has AVX-512 F.
template <class Tag, int N>
inline typename CosineRegisters<N>::D widenLanes(typename CosineRegisters<N>::F xf) {
#if defined(__AVX512F__)
    if constexpr (N == 8) {
        __m256 f;
        std::memcpy(&f, &xf, sizeof f);
        const __m512d d = _mm512_maskz_cvtps_pd(0xFF, f);  // (masked: no undefined source)
        typename CosineRegisters<N>::D out;
        std::memcpy(&out, &d, sizeof out);
        return out;
    }
#endif
    return __builtin_convertvector(xf, typename CosineRegisters<N>::D);
}

template <class Tag, int N>
inline typename CosineRegisters<N>::F boundedCosineOf(typename CosineRegisters<N>::F xf) {
    using F = typename CosineRegisters<N>::F;
    using D = typename CosineRegisters<N>::D;
    using L = typename CosineRegisters<N>::L;
    using I = typename CosineRegisters<N>::I;
    const D xd = widenLanes<Tag, N>(xf);
    // The sign bits of the N lanes of a comparison of doubles (bit k: lane k), and of floats.
    auto laneBits = [](const L& m) {
        if constexpr (N == 4) {
            return signBits64<Tag>(m);
        } else {
#if defined(__AVX512DQ__)
            __m512i bits;
            std::memcpy(&bits, &m, sizeof bits);
            return static_cast<int>(_mm512_movepi64_mask(bits));
#else
            int b = 0;
            for (int k = 0; k < 8; ++k) b |= m[k] != 0 ? 1 << k : 0;
            return b;
#endif
        }
    };
    auto floatLaneBits = [](const I& m) {
        if constexpr (N == 4) {
            return signBits32<Tag>(m);
        } else {
#if defined(__AVX__)
            __m256 bits;
            std::memcpy(&bits, &m, sizeof bits);
            return _mm256_movemask_ps(bits);
#else
            int b = 0;
            for (int k = 0; k < 8; ++k) b |= m[k] != 0 ? 1 << k : 0;
            return b;
#endif
        }
    };
    constexpr int all = (1 << N) - 1;
    // k = 0 in every lane: |x 2/pi| rounds to 0.5 or less (a tie goes to the even 0), which for
    // a float x is |x| below kFirstQuarterEnd. Then r = (x - 0) - 0 = x and k + 1 = 1: the
    // cosine polynomial of x itself, not negated.
    if (floatLaneBits((xf < kFirstQuarterEnd) & (xf > -kFirstQuarterEnd)) == all)
        return __builtin_convertvector(cosOfReduced<D, Tag>(xd), F);
    // k = 1 (or 2) in every lane: k x pi/2's two parts are pi/2's (or twice them) exactly, so r
    // is x less them; k + 1 = 2 takes the sine polynomial, 3 the cosine one, both negated.
    if (floatLaneBits((xf >= kFirstQuarterEnd) & (xf < kThirdQuarterStart)) == all)
        return __builtin_convertvector(-sinOfReduced<D, Tag>((xd - kPiOverTwoHigh) - kPiOverTwoLow), F);
    if (floatLaneBits((xf >= kThirdQuarterStart) & (xf < kFifthQuarterStart)) == all)
        return __builtin_convertvector(-cosOfReduced<D, Tag>((xd - 2.0 * kPiOverTwoHigh) - 2.0 * kPiOverTwoLow), F);
    const D y = xd * kTwoOverPi;
    // t holds k in its low significand bits: k mod 4 is read from there.
    const D t = y + kShifter;
    const D kd = t - kShifter;
    const D r = (xd - kd * kPiOverTwoHigh) - kd * kPiOverTwoLow;
    const L q = reinterpret_cast<L>(t) + 1;  // k + 1
    // Each lane takes the cosine polynomial where k + 1 is odd, the sine one where it is even.
    const L odd = (q & 1) != 0;
    const int oddLanes = laneBits(odd);
    D v;
    if (oddLanes == all)
        v = cosOfReduced<D, Tag>(r);
    else if (oddLanes == 0)
        v = sinOfReduced<D, Tag>(r);
    else
        v = odd ? cosOfReduced<D, Tag>(r) : sinOfReduced<D, Tag>(r);
    v = (q & 2) != 0 ? -v : v;
    return __builtin_convertvector(v, F);
}

// boundedCosineOf over an array, N lanes at a time: the bounded cosine lanes of every form
// (N = 8: the AVX-512 form).
template <class Tag, int N>
inline void boundedCosineLanes(const float* x, float* out, int32_t count) {
    using F = typename CosineRegisters<N>::F;
    int32_t i = 0;
    for (; i + N <= count; i += N) {
        F xf;
        std::memcpy(&xf, x + i, sizeof xf);
        const F result = boundedCosineOf<Tag, N>(xf);
        std::memcpy(out + i, &result, sizeof result);
    }
    for (; i < count; ++i) out[i] = cosine(x[i]);
}

}  // namespace fennomar
