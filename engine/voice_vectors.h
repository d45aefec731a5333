// Lane traits of the voice formula in GCC's generic vectors: groups of eight lanes (one AVX2
// register, in the unit built with -mavx2) or of four (one SSE2 register, the baseline: the
// eight voices as two groups). Include only from the lane units; instantiate with a tag of
// the unit's unnamed namespace.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsp/pair_loads.h"
#include "dsp/lane_types.h"
#include "engine/voice_lanes.h"

namespace fennomar {

// The pair of entry j (j >= 0): its index taken as unsigned, so that it widens to an address
// for free. Tagged like the traits, so that no unit shares another's copy.
template <class Tag>
inline const float* pairSlot(const float* pairs, uint32_t j) {
    return pairs + 2 * static_cast<size_t>(j);
}

// A pair table's pairs by 64-bit loads (dsp/pair_loads.h): on the processors measured here
// about twice as fast as the hardware gathers, whether 8 x 32 or 8 x 64 bits, where few tables
// are read at a time.
template <class Tag>
using PairTableLoads = PairLoads<Tag, 2>;

template <class Tag, int kGroup>
struct VectorTraits {
    using F = typename LaneTypes<kGroup * 4>::F;
    using I = typename LaneTypes<kGroup * 4>::I;
    using U = typename LaneTypes<kGroup * 4>::U;
    using M = I;  // -1 / 0 per lane
    static constexpr int kWidth = kGroup;
    static_assert(kLanes % kWidth == 0);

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
    static I increment(I v) { return reinterpret_cast<I>(reinterpret_cast<U>(v) + 1u); }
    static M fromInt(I v) { return v != 0; }
    static M both(M a, M b) { return a & b; }
    static M invert(M a) { return ~a; }
    static M lessThan(F a, float b) { return a < b; }
    static M atLeast(F a, float b) { return a >= b; }
    static M atLeast(F a, F b) { return a >= b; }
    static M above(F a, F b) { return a > b; }
    static M equal(F a, float b) { return a == b; }
    static M within(F a, float n) { return (a >= 0.0f) & (a < n); }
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
        if constexpr (kWidth == 4) {
            __m128 v;
            std::memcpy(&v, &m, sizeof v);
            return _mm_movemask_ps(v);
        } else {
#if defined(__AVX2__)
            __m256 v;
            std::memcpy(&v, &m, sizeof v);
            return _mm256_movemask_ps(v);
#else
            static_assert(kWidth == 4, "eight lanes in one register need AVX2");
            return 0;
#endif
        }
    }
    static bool allSet(M m) { return bits(m) == (1 << kWidth) - 1; }
    static F fraction(F p, I j) { return p - toFloat(j); }
    // Each lane's pair (entries 2j and 2j + 1) as one 64-bit element: value and step.
    static void gatherPairs(const float* pairs, I index, F& value, F& step) {
        if constexpr (kWidth == 8) {
#if defined(__AVX2__)
            __m256i k;
            std::memcpy(&k, &index, sizeof k);
            __m256 v, d;
            PairTableLoads<Tag>::eight(pairs, k, v, d);
            std::memcpy(&value, &v, sizeof value);
            std::memcpy(&step, &d, sizeof step);
            return;
#endif
        }
        if constexpr (kWidth == 4) {
            __m128i k;
            std::memcpy(&k, &index, sizeof k);
            __m128 v, d;
            PairTableLoads<Tag>::four(pairs, k, v, d);
            std::memcpy(&value, &v, sizeof value);
            std::memcpy(&step, &d, sizeof step);
            return;
        }
        for (int k = 0; k < kWidth; ++k) {
            value[k] = pairs[2 * index[k]];
            step[k] = pairs[2 * index[k] + 1];
        }
    }
};

// One lane: plain float arithmetic (the scalar path, and the single lanes whose carrier reads
// run several frames at once).
template <class Tag>
struct ScalarLaneTraits {
    using F = float;
    using I = int32_t;
    using M = bool;
    static constexpr int kWidth = 1;
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }
    static I loadInt(const int32_t* p) { return *p; }
    static void storeInt(int32_t* p, I v) { *p = v; }
    static F toFloat(I v) { return static_cast<float>(v); }
    static I truncate(F v) { return static_cast<int32_t>(v); }
    static I increment(I v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }
    static M fromInt(I v) { return v != 0; }
    static M both(M a, M b) { return a && b; }
    static M invert(M a) { return !a; }
    static M lessThan(F a, float b) { return a < b; }
    static M atLeast(F a, float b) { return a >= b; }
    static M above(F a, F b) { return a > b; }
    static M equal(F a, float b) { return a == b; }
    static M within(F a, float n) { return a >= 0.0f && a < n; }
    static F select(M m, F a, F b) { return m ? a : b; }
    static F maximum(F a, F b) { return a > b ? a : b; }
    static F minimum(F a, F b) { return a < b ? a : b; }
    static float lane(F v, int) { return v; }
    static F setLane(F, int, float x) { return x; }
    static int bits(M m) { return m ? 1 : 0; }
    static bool allSet(M m) { return m; }
    static F fraction(F p, I j) { return p - static_cast<float>(j); }
    static void gatherPairs(const float* pairs, I index, F& value, F& step) {
        const float* pair = pairSlot<Tag>(pairs, index);
        value = pair[0];
        step = pair[1];
    }
};

}  // namespace fennomar
