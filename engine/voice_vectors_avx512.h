// Lane traits of the voice formula in AVX-512 registers (F, VL and DQ): eight lanes in one
// 256-bit register with mask registers for comparisons, two frames of the eight lanes in one
// 512-bit register, and sixteen frames of one lane. Include only from the AVX-512 lane units;
// instantiate with the unit's tag (dsp/avx512_unit.h).
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/avx512_unit.h"
#include "dsp/lane_types.h"
#include "engine/voice_formula.h"
#include "engine/voice_vectors.h"

namespace fennomar {

// The eight lanes as one group of eight 256-bit lanes: comparisons into mask registers,
// selects as masked blends, and each table's pairs fetched for all eight lanes by one
// 8 x 64-bit gather.
template <class Tag>
struct Avx512Traits {
    using F = LaneTypes<32>::F;
    using I = LaneTypes<32>::I;
    using U = LaneTypes<32>::U;
    using M = __mmask8;  // bit k: lane k
    static constexpr int kWidth = 8;

    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static I loadInt(const int32_t* p) {
        return reinterpret_cast<I>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static void storeInt(int32_t* p, I v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
    }
    static F toFloat(I v) { return __builtin_convertvector(v, F); }
    static I truncate(F v) { return __builtin_convertvector(v, I); }
    static I increment(I v) { return reinterpret_cast<I>(reinterpret_cast<U>(v) + 1u); }
    // k increments at once.
    static I advance(I v, int32_t k) { return reinterpret_cast<I>(reinterpret_cast<U>(v) + static_cast<uint32_t>(k)); }
    static M fromInt(I v) {
        const __m256i x = reinterpret_cast<__m256i>(v);
        return _mm256_test_epi32_mask(x, x);
    }
    static M both(M a, M b) { return static_cast<M>(a & b); }
    static M invert(M a) { return static_cast<M>(~a); }
    static M lessThan(F a, float b) { return _mm256_cmp_ps_mask(a, _mm256_set1_ps(b), _CMP_LT_OQ); }
    static M atLeast(F a, float b) { return _mm256_cmp_ps_mask(a, _mm256_set1_ps(b), _CMP_GE_OQ); }
    static M atLeast(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static M above(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M equal(F a, float b) { return _mm256_cmp_ps_mask(a, _mm256_set1_ps(b), _CMP_EQ_OQ); }
    // 0 <= a < n (n > 0) as the unsigned order of the bits: -0 and every negative, NaN and
    // infinite value fall outside.
    static M within(F a, float n) {
        return _mm256_cmplt_epu32_mask(reinterpret_cast<__m256i>(a), _mm256_castps_si256(_mm256_set1_ps(n)));
    }
    static F select(M m, F a, F b) { return _mm256_mask_blend_ps(m, b, a); }
    // maxps / minps: the second operand when the first is NaN.
    static F maximum(F a, F b) { return _mm256_max_ps(a, b); }
    static F minimum(F a, F b) { return _mm256_min_ps(a, b); }
    static float lane(F v, int k) { return v[k]; }
    static F setLane(F v, int k, float x) {
        v[k] = x;
        return v;
    }
    static int bits(M m) { return m; }
    static bool allSet(M m) { return _kortestc_mask8_u8(m, m) != 0; }
    // p - trunc(p), exactly p - toFloat(j) for j = trunc(p) and 0 <= p < 2^23 (not -0).
    static F fraction(F p, I) { return _mm256_reduce_ps(p, _MM_FROUND_TO_ZERO); }
    // Lanes 0 .. 7 of a 512-bit register (a plain shuffle: the header's cast reads an undefined
    // register).
    static F lowHalf(__m512 v) {
        using Wide = LaneTypes<64>::F;
        return __builtin_shufflevector(static_cast<Wide>(v), static_cast<Wide>(v), 0, 1, 2, 3, 4, 5, 6, 7);
    }
    // The eight lanes' pairs in one gather (T0 D0 T1 D1 ... T7 D7), then the even and the odd
    // floats in lane order.
    static void gatherPairs(const float* pairs, I index, F& value, F& step) {
        const __m512 g = _mm512_castpd_ps(
            _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, reinterpret_cast<__m256i>(index), pairs, 8));
        const __m512i even = _mm512_set_epi32(15, 13, 11, 9, 7, 5, 3, 1, 14, 12, 10, 8, 6, 4, 2, 0);
        const __m512i odd = _mm512_set_epi32(14, 12, 10, 8, 6, 4, 2, 0, 15, 13, 11, 9, 7, 5, 3, 1);
        value = lowHalf(_mm512_maskz_permutexvar_ps(0xFFFF, even, g));
        step = lowHalf(_mm512_maskz_permutexvar_ps(0xFFFF, odd, g));
    }
};

// Two consecutive frames of the eight lanes in one 512-bit register (frame r in lanes 0 .. 7,
// frame r + 1 in lanes 8 .. 15), for the carrier reads and the terms.
template <class Tag>
struct Avx512FramePairTraits {
    using F = LaneTypes<64>::F;
    using I = LaneTypes<64>::I;
    using M = __mmask16;
    static constexpr int kWidth = 16;

    static F load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
    static I loadInt(const int32_t* p) { return reinterpret_cast<I>(_mm512_loadu_si512(p)); }
    static I truncate(F v) { return __builtin_convertvector(v, I); }
    static M fromInt(I v) {
        const __m512i x = reinterpret_cast<__m512i>(v);
        return _mm512_test_epi32_mask(x, x);
    }
    static M invert(M a) { return static_cast<M>(~a); }
    static M lessThan(F a, float b) { return _mm512_cmp_ps_mask(a, _mm512_set1_ps(b), _CMP_LT_OQ); }
    static M atLeast(F a, float b) { return _mm512_cmp_ps_mask(a, _mm512_set1_ps(b), _CMP_GE_OQ); }
    static M within(F a, float n) {
        return _mm512_cmplt_epu32_mask(reinterpret_cast<__m512i>(a), _mm512_castps_si512(_mm512_set1_ps(n)));
    }
    static F select(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
    static float lane(F v, int k) { return v[k]; }
    static F setLane(F v, int k, float x) {
        v[k] = x;
        return v;
    }
    static int bits(M m) { return m; }
    static bool allSet(M m) { return _kortestc_mask16_u8(m, m) != 0; }
    // A mask of eight lanes for both frames.
    static M pairMask(__mmask8 m) { return static_cast<M>(m | (m << 8)); }
    static F fraction(F p, I) { return _mm512_reduce_ps(p, _MM_FROUND_TO_ZERO); }
    static F repeat(const float* p) {
        const LaneTypes<32>::F v = _mm256_loadu_ps(p);
        return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    // Lanes 0 .. 7 and 8 .. 15 as groups of eight, and back.
    static LaneTypes<32>::F low(F v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
    static LaneTypes<32>::F high(F v) { return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15); }
    // One insertion: the cast's undefined upper half is replaced whole by b.
    static F join(LaneTypes<32>::F a, LaneTypes<32>::F b) {
        return _mm512_insertf32x8(_mm512_castps256_ps512(a), b, 1);
    }
    // The low halves of a and b, and their high halves.
    static F lows(F a, F b) {
        return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    }
    static F highs(F a, F b) {
        return __builtin_shufflevector(a, b, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    }
    // One 8 x 64-bit gather per group of eight, then the even and the odd floats of both in
    // lane order.
    static void gatherPairs(const float* pairs, I index, F& value, F& step) {
        using Half = LaneTypes<32>::I;
        const Half low = __builtin_shufflevector(index, index, 0, 1, 2, 3, 4, 5, 6, 7);
        const Half high = __builtin_shufflevector(index, index, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m512 g0 = _mm512_castpd_ps(
            _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, reinterpret_cast<__m256i>(low), pairs, 8));
        const __m512 g1 = _mm512_castpd_ps(
            _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, reinterpret_cast<__m256i>(high), pairs, 8));
        const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const __m512i odd = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        value = _mm512_permutex2var_ps(g0, even, g1);
        step = _mm512_permutex2var_ps(g0, odd, g1);
    }
};

// The pairs of two consecutive frames of the eight lanes (R's layout: frame r low, r + 1 high)
// where each lane's second index is its first or the one after, and every first below n - 1:
// one 128-bit load per lane fetches the pair at j and at j + 1, and a permutation picks frame
// r + 1's from them. A slow phase (the LFO: less than an entry per frame) takes this instead of
// sixteen 64-bit loads. Returns false, fetching nothing, where a lane does not fit.
template <class Tag>
inline bool neighbourPairs(const float* pairs, LaneTypes<64>::I index, int32_t n, LaneTypes<64>::F& value,
                           LaneTypes<64>::F& step) {
    using Quarter = LaneTypes<16>::F;
    using Half = LaneTypes<32>::F;
    using Wide = LaneTypes<64>::I;
    const LaneTypes<64>::U u = reinterpret_cast<LaneTypes<64>::U>(index);
    const LaneTypes<32>::U j0 = __builtin_shufflevector(u, u, 0, 1, 2, 3, 4, 5, 6, 7);
    const LaneTypes<32>::U j1 = __builtin_shufflevector(u, u, 8, 9, 10, 11, 12, 13, 14, 15);
    const LaneTypes<32>::U d = j1 - j0;  // 0 or 1 where the lane fits; a wrap gives a huge one
    const __m256i first = reinterpret_cast<__m256i>(j0);
    const __mmask8 fits = _mm256_mask_cmple_epu32_mask(_mm256_cmplt_epu32_mask(first, _mm256_set1_epi32(n - 1)),
                                                       reinterpret_cast<__m256i>(d), _mm256_set1_epi32(1));
    if (fits != 0xFF) return false;
    alignas(32) uint32_t k[8];
    std::memcpy(k, &j0, sizeof k);
    // Lane k's T[j] D[j] T[j + 1] D[j + 1] at floats 4k .. 4k + 3 of lo (k < 4) or hi (k - 4).
    auto at = [&](int lane) {
        Quarter v;
        std::memcpy(&v, pairSlot<Tag>(pairs, k[lane]), sizeof v);
        return v;
    };
    auto four = [&](int lane) {
        const Half a = __builtin_shufflevector(at(lane), at(lane + 1), 0, 1, 2, 3, 4, 5, 6, 7);
        const Half b = __builtin_shufflevector(at(lane + 2), at(lane + 3), 0, 1, 2, 3, 4, 5, 6, 7);
        return static_cast<__m512>(__builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    };
    const __m512 lo = four(0), hi = four(4);
    // Entry of lane k: float 4k of the pairs (lo then hi); frame r + 1's two further on where
    // its index is the next one.
    const LaneTypes<32>::I twice = reinterpret_cast<LaneTypes<32>::I>(d + d);
    const LaneTypes<32>::I none{};
    const Wide shift = __builtin_shufflevector(none, twice, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const Wide entries = Wide{0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28} + shift;
    value = _mm512_permutex2var_ps(lo, reinterpret_cast<__m512i>(entries), hi);
    step = _mm512_permutex2var_ps(lo, reinterpret_cast<__m512i>(entries + 1), hi);
    return true;
}

// The pairs of sixteen frames of one lane whose indices all lie within kWindows x 16 pairs
// from the first frame's on (or from 16 kWindows pairs before the end of the table, where the
// first lies closer to it): two 512-bit loads of sixteen pairs per window and two permutations
// each. A phase that moves less than kWindows entries a frame takes this instead of sixteen
// 64-bit loads. Returns false, fetching nothing, where a frame does not fit (a wrap within
// the sixteen frames, a faster phase).
template <class Tag, int kWindows>
inline bool windowPairs(const float* pairs, LaneTypes<64>::I index, int32_t n, LaneTypes<64>::F& value,
                        LaneTypes<64>::F& step) {
    constexpr int32_t kSpan = 16 * kWindows;
    if (n < kSpan) return false;
    const uint32_t j0 = static_cast<uint32_t>(index[0]);
    const uint32_t start = j0 < static_cast<uint32_t>(n - kSpan) ? j0 : static_cast<uint32_t>(n - kSpan);
    const __m512i j = reinterpret_cast<__m512i>(index);
    // d as unsigned: an index below start gives a huge one.
    const __m512i d = _mm512_sub_epi32(j, _mm512_set1_epi32(static_cast<int32_t>(start)));
    if (_mm512_cmpgt_epu32_mask(d, _mm512_set1_epi32(kSpan - 1)) != 0) return false;
    // Within a window of sixteen pairs, the low five bits of 2 d pick the entry, of 2 d + 1 the step.
    const __m512i even = _mm512_add_epi32(d, d);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    const float* first = pairSlot<Tag>(pairs, start);
    for (int w = 0; w < kWindows; ++w) {
        const __m512 low = _mm512_loadu_ps(first + 32 * w), high = _mm512_loadu_ps(first + 32 * w + 16);
        const __m512 v = _mm512_permutex2var_ps(low, even, high), t = _mm512_permutex2var_ps(low, odd, high);
        if (w == 0) {
            value = v;
            step = t;
        } else {
            const __mmask16 in = _mm512_cmpge_epu32_mask(d, _mm512_set1_epi32(16 * w));
            value = _mm512_mask_blend_ps(in, value, v);
            step = _mm512_mask_blend_ps(in, step, t);
        }
    }
    return true;
}

// Sixteen consecutive frames of one lane, for the reads and the terms of a lane on its own
// (engine/voice_formula_one_lane.h): windows of sixteen pairs, up to four.
template <class Tag>
struct Avx512RunTraits : Avx512FramePairTraits<Tag> {
    using Base = Avx512FramePairTraits<Tag>;
    using typename Base::F;
    using typename Base::I;
    static constexpr int kWindowPairs = 16, kMaxWindows = 4;
    template <int kWindows>
    static bool windowPairs(const float* pairs, I index, int32_t n, F& value, F& step) {
        return fennomar::windowPairs<Tag, kWindows>(pairs, index, n, value, step);
    }
    static F repeat(const float* p) { return _mm512_set1_ps(*p); }
    // Lane k to p[k x stride].
    static void storeEvery(float* p, int stride, F v) {
        const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        _mm512_i32scatter_ps(p, _mm512_mullo_epi32(k, _mm512_set1_epi32(stride)), v, 4);
    }
};

// R with each group of eight lanes' pairs by eight 64-bit loads instead of a gather: a pass
// that reads several tables per step takes one of them so, to share the work between the
// gathers and the loads. inRegister: the indices taken out of the register two at a time rather
// than through memory (measured faster for a lane on its own, slower in the pass of the eight
// lanes two frames at a time).
template <class X, bool inRegister = false>
struct LoadedPairs : X {
    static void gatherPairs(const float* pairs, typename X::I index, typename X::F& value, typename X::F& step) {
        __m256 v0, d0, v1, d1;
        if constexpr (inRegister) {
            using Half = LaneTypes<32>::I;
            const Half low = __builtin_shufflevector(index, index, 0, 1, 2, 3, 4, 5, 6, 7);
            const Half high = __builtin_shufflevector(index, index, 8, 9, 10, 11, 12, 13, 14, 15);
            PairTableLoads<Avx512Tag>::eight(pairs, reinterpret_cast<__m256i>(low), v0, d0);
            PairTableLoads<Avx512Tag>::eight(pairs, reinterpret_cast<__m256i>(high), v1, d1);
        } else {
            alignas(64) uint32_t k[16];
            std::memcpy(k, &index, sizeof k);
            PairTableLoads<Avx512Tag>::eight(pairs, k, v0, d0);
            PairTableLoads<Avx512Tag>::eight(pairs, k + 8, v1, d1);
        }
        value = _mm512_insertf32x8(_mm512_castps256_ps512(v0), v1, 1);
        step = _mm512_insertf32x8(_mm512_castps256_ps512(d0), d1, 1);
    }
};

// A lane on its own reads by loads.
template <class Tag>
struct OneLaneReads<Avx512RunTraits<Tag>> {
    using type = LoadedPairs<Avx512RunTraits<Tag>, true>;
};

// The terms of a run of frame pairs read wave A at phase B by loads, the modulated phase's by
// the gathers, so that both work at once.
template <class Tag>
struct PhaseBReads<Avx512FramePairTraits<Tag>> {
    using type = LoadedPairs<Avx512FramePairTraits<Tag>>;
};

}  // namespace fennomar
