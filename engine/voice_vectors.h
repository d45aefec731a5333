// Lane traits of the voice formula for eight lanes in GCC's generic vectors: one 8-lane AVX2
// operation per step in a unit built with -mavx2, two 4-lane SSE2 operations otherwise.
// Include only from the lane units; instantiate with a tag of the unit's unnamed namespace.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/voice_lanes.h"

namespace fennomar {

typedef float Lanes8f __attribute__((vector_size(32)));
typedef int32_t Lanes8i __attribute__((vector_size(32)));
typedef uint32_t Lanes8u __attribute__((vector_size(32)));

template <class Tag>
struct VectorTraits {
    using F = Lanes8f;
    using I = Lanes8i;
    using M = Lanes8i;  // -1 / 0 per lane
    static constexpr int kWidth = 8;
    static_assert(kWidth == kLanes);

    static F load(const float* p) {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
    static I loadInt(const int32_t* p) {
        I v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void storeInt(int32_t* p, I v) { std::memcpy(p, &v, sizeof v); }
    static F toFloat(I v) { return __builtin_convertvector(v, F); }
    static I truncate(F v) { return __builtin_convertvector(v, I); }
    static I increment(I v) { return reinterpret_cast<I>(reinterpret_cast<Lanes8u>(v) + 1u); }
    static M fromInt(I v) { return v != 0; }
    static M both(M a, M b) { return a & b; }
    static M invert(M a) { return ~a; }
    static M lessThan(F a, float b) { return a < b; }
    static M atLeast(F a, float b) { return a >= b; }
    static M atLeast(F a, F b) { return a >= b; }
    static M above(F a, F b) { return a > b; }
    static M equal(F a, float b) { return a == b; }
    static F select(M m, F a, F b) { return m ? a : b; }
    // maxps / minps: the second operand when the first is NaN.
    static F maximum(F a, F b) { return a > b ? a : b; }
    static F minimum(F a, F b) { return a < b ? a : b; }
    static float lane(F v, int k) { return v[k]; }
    static F setLane(F v, int k, float x) {
        v[k] = x;
        return v;
    }
    static int bits(M m) {
#if defined(__AVX2__)
        __m256 v;
        std::memcpy(&v, &m, sizeof v);
        return _mm256_movemask_ps(v);
#else
        __m128 low, high;
        std::memcpy(&low, &m, sizeof low);
        std::memcpy(&high, reinterpret_cast<const char*>(&m) + 16, sizeof high);
        return _mm_movemask_ps(low) | (_mm_movemask_ps(high) << 4);
#endif
    }
    static F gather(const float* table, I index) {
#if defined(__AVX2__)
        __m256i j;
        std::memcpy(&j, &index, sizeof j);
        // The masked form, every lane enabled: no undefined source register.
        const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        const __m256 v = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), table, j, all, 4);
        F r;
        std::memcpy(&r, &v, sizeof r);
        return r;
#else
        F r;
        for (int k = 0; k < kWidth; ++k) r[k] = table[index[k]];
        return r;
#endif
    }
};

}  // namespace fennomar
