// Lane traits of a lane on its own in AVX2 registers: eight consecutive frames of one lane in
// one 256-bit register, for its reads and terms (engine/voice_formula_one_lane.h). Include
// only from the AVX2 lane units; instantiate with the unit's tag (dsp/avx2_unit.h).
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/avx2_unit.h"
#include "dsp/lane_types.h"
#include "engine/voice_vectors.h"

namespace fennomar {

// The pairs of eight frames of one lane whose indices all lie within kWindows x 4 pairs from
// the first frame's on (or from 4 kWindows pairs before the end of the table, where the first
// lies closer to it): one 256-bit load of four pairs per window, two permutations over its
// eight floats each, and the windows' picks merged by the index's bits. A phase that moves
// less than about kWindows / 2 entries a frame takes this instead of eight 64-bit loads.
// Returns false, fetching nothing, where a frame does not fit (a wrap within the eight frames,
// a faster phase).
template <class Tag, int kWindows>
inline bool windowPairsAvx2(const float* pairs, LaneTypes<32>::I index, int32_t n, LaneTypes<32>::F& value,
                            LaneTypes<32>::F& step) {
    static_assert(kWindows == 1 || kWindows == 2 || kWindows == 4);
    constexpr int32_t kSpan = 4 * kWindows;
    if (n < kSpan) return false;
    const uint32_t j0 = static_cast<uint32_t>(index[0]);
    const uint32_t start = j0 < static_cast<uint32_t>(n - kSpan) ? j0 : static_cast<uint32_t>(n - kSpan);
    const __m256i d =
        _mm256_sub_epi32(reinterpret_cast<__m256i>(index), _mm256_set1_epi32(static_cast<int32_t>(start)));
    // 0 <= d < kSpan (a power of two) in every frame: an index below start sets the high bits.
    if (!_mm256_testz_si256(d, _mm256_set1_epi32(~(kSpan - 1)))) return false;
    // Within a window of four pairs, the low three bits of 2 d pick the entry, of 2 d + 1 the step.
    const __m256i even = _mm256_add_epi32(d, d);
    const __m256i odd = _mm256_add_epi32(even, _mm256_set1_epi32(1));
    const float* first = pairSlot<Tag>(pairs, start);
    __m256 v[kWindows], t[kWindows];
    for (int w = 0; w < kWindows; ++w) {
        const __m256 window = _mm256_loadu_ps(first + 8 * w);
        v[w] = _mm256_permutevar8x32_ps(window, even);
        t[w] = _mm256_permutevar8x32_ps(window, odd);
    }
    if constexpr (kWindows == 1) {
        value = v[0];
        step = t[0];
    } else {
        // Bit 2 of d picks the window of a pair of windows, bit 3 the pair (as the sign bit).
        const __m256 second = _mm256_castsi256_ps(_mm256_slli_epi32(d, 29));
        __m256 a = _mm256_blendv_ps(v[0], v[1], second), b = _mm256_blendv_ps(t[0], t[1], second);
        if constexpr (kWindows == 4) {
            const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(d, 28));
            a = _mm256_blendv_ps(a, _mm256_blendv_ps(v[2], v[3], second), upper);
            b = _mm256_blendv_ps(b, _mm256_blendv_ps(t[2], t[3], second), upper);
        }
        value = a;
        step = b;
    }
    return true;
}

// Eight consecutive frames of one lane: the lane traits of eight AVX2 lanes (their pairs by
// 64-bit loads), with windows of four pairs, up to four.
template <class Tag>
struct Avx2RunTraits : VectorTraits<Tag, 8> {
    using Base = VectorTraits<Tag, 8>;
    using typename Base::F;
    using typename Base::I;
    static constexpr int kWindowPairs = 4, kMaxWindows = 4;
    template <int kWindows>
    static bool windowPairs(const float* pairs, I index, int32_t n, F& value, F& step) {
        return windowPairsAvx2<Tag, kWindows>(pairs, index, n, value, step);
    }
    static F repeat(const float* p) { return reinterpret_cast<F>(_mm256_broadcast_ss(p)); }
    // Lane k to p[k x stride].
    static void storeEvery(float* p, int stride, F v) {
        for (int k = 0; k < 8; ++k) p[k * stride] = v[k];
    }
};

}  // namespace fennomar
