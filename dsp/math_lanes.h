// The lane sine and cosine's body, for dsp/math.cpp (baseline) and dsp/math_avx2.cpp (AVX2), each
// instantiating it with a tag of its own. Not for other units.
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

// quarter 1: the cosine, 0: the sine (which keeps the sign of a zero argument). bounded: the
// caller guarantees arguments in 0 .. pi (as floats), all in range of the short reduction, so
// the range test and the redo of lanes outside it are left out; the other operations are the
// same.
template <class Tag, int quarter, bool bounded = false>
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
        const Lanes4i inRange = bounded ? Lanes4i{} - 1 : (xf > -kShortReductionLimit) & (xf < kShortReductionLimit);
        const Lanes4d xd = __builtin_convertvector(bounded ? xf : (inRange ? xf : Lanes4f{}), Lanes4d);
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
        if (!bounded && __builtin_expect(signBits32<Tag>(inRange) != 0xF, 0))
            for (int k = 0; k < 4; ++k)
                if (!inRange[k]) result[k] = quarter == 0 ? sine(x[i + k]) : cosine(x[i + k]);
        std::memcpy(out + i, &result, sizeof result);
    }
    for (; i < count; ++i) out[i] = quarter == 0 ? sine(x[i]) : cosine(x[i]);
}

// The bounded cosine of sineLanesIn eight lanes at a time, in one 512-bit register of doubles
// (only in a unit built for AVX-512 F and DQ): every lane does sineLanesIn's operations for
// quarter 1 without the range test, so the bits are the same.
template <class Tag>
inline void boundedCosineLanes8(const float* x, float* out, int32_t count) {
    typedef float Lanes8f __attribute__((vector_size(32)));
    typedef double Lanes8d __attribute__((vector_size(64)));
    typedef int64_t Lanes8l __attribute__((vector_size(64)));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Lanes8f xf;
        std::memcpy(&xf, x + i, sizeof xf);
        const Lanes8d xd = __builtin_convertvector(xf, Lanes8d);
        const Lanes8d t = xd * kTwoOverPi + kShifter;
        const Lanes8d kd = t - kShifter;
        const Lanes8d r = (xd - kd * kPiOverTwoHigh) - kd * kPiOverTwoLow;
        const Lanes8l q = reinterpret_cast<Lanes8l>(t) + 1;  // k + 1
        const Lanes8l odd = (q & 1) != 0;
#if defined(__AVX512DQ__)
        __m512i oddBits;
        std::memcpy(&oddBits, &odd, sizeof oddBits);
        const int oddLanes = static_cast<int>(_mm512_movepi64_mask(oddBits));
#else
        int oddLanes = 0;
        for (int k = 0; k < 8; ++k) oddLanes |= odd[k] != 0 ? 1 << k : 0;
#endif
        Lanes8d v;
        if (oddLanes == 0xFF)
            v = cosOfReduced<Lanes8d, Tag>(r);
        else if (oddLanes == 0)
            v = sinOfReduced<Lanes8d, Tag>(r);
        else
            v = odd ? cosOfReduced<Lanes8d, Tag>(r) : sinOfReduced<Lanes8d, Tag>(r);
        v = (q & 2) != 0 ? -v : v;
        const Lanes8f result = __builtin_convertvector(v, Lanes8f);
        std::memcpy(out + i, &result, sizeof result);
    }
    for (; i < count; ++i) out[i] = cosine(x[i]);
}

}  // namespace fennomar
