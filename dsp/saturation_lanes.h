// The lane form of the clipper's step(), for dsp/saturation.cpp (baseline) and
// dsp/saturation_avx2.cpp (AVX2), each instantiating it with a tag of its own. Not for other
// units.
#pragma once

#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "dsp/lane_indices.h"
#include "dsp/lane_types.h"
#include "dsp/saturation.h"

namespace fennomar {

// The entries at i and i + 1 of a group: neighbours in the table, so each lane's pair comes by
// one 64-bit load (no gathers: a gather runs as microcode on some processors with AVX2 and then
// costs more than the loads), then the pairs are parted into the two registers: four lanes in
// SSE2 registers, eight in AVX2 ones (in a unit built for AVX2). Tag: the unit's, so that no copy
// is shared between units built for different processors.
template <class Tag>
struct EntriesByPairLoads {
    template <class F, class I>
    void operator()(const SaturationRun& r, const I& i, F& here, F& above) const {
        constexpr int kWidth = static_cast<int>(sizeof(F) / sizeof(float));
        static_assert(kWidth == 4 || kWidth == 8);
        // The lanes' indices, four to a FourIndices (taken out two at a time).
        __m128i quarters[kWidth / 4];
        std::memcpy(quarters, &i, sizeof quarters);
        const FourIndices<Tag> k0(quarters[0]), k4(quarters[kWidth / 4 - 1]);
        auto at = [&](int k) { return static_cast<int32_t>(k < 4 ? k0[k] : k4[k - 4]); };
        auto pair = [&r](int32_t k) {  // 64 bits from any float of the table
            double bits;
            std::memcpy(&bits, r.table + k, sizeof bits);
            return bits;
        };
        // Lanes k and k + 1, each pair (entry, next entry) in 64 bits.
        auto pairs = [&](int k) { return _mm_castpd_ps(_mm_set_pd(pair(at(k + 1)), pair(at(k)))); };
        if constexpr (kWidth == 4) {
            const __m128 low = pairs(0), high = pairs(2);
            const __m128 entries = _mm_shuffle_ps(low, high, 0x88), nexts = _mm_shuffle_ps(low, high, 0xDD);
            std::memcpy(&here, &entries, sizeof here);
            std::memcpy(&above, &nexts, sizeof above);
        } else {
#if defined(__AVX2__)
            const __m256 low = _mm256_set_m128(pairs(2), pairs(0)), high = _mm256_set_m128(pairs(6), pairs(4));
            // Per 128-bit half: the first (second) floats of both registers' pairs, then the
            // 64-bit quarters back into lane order.
            const __m256d entries = _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low, high, 0x88)), 0xD8);
            const __m256d nexts = _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low, high, 0xDD)), 0xD8);
            std::memcpy(&here, &entries, sizeof here);
            std::memcpy(&above, &nexts, sizeof above);
#else
            static_assert(kWidth == 4, "eight lanes of pairs need a unit built for AVX2");
#endif
        }
    }
};

// step() over count samples of in into out (out may be in), kWidth frames at a time: every
// lane does step()'s operations in its order, the table entries at i and i + 1 of a group
// fetched by fetch(r, i, here, above).
template <class Tag, int kWidth, class Fetch = EntriesByPairLoads<Tag>>
inline void saturateLanesIn(const SaturationRun& r, const float* in, float* out, int32_t count,
                            const Fetch& fetch = Fetch{}) {
    using F = typename LaneTypes<kWidth * 4>::F;
    using I = typename LaneTypes<kWidth * 4>::I;
    const I sizeAboveTwo = I{} + (r.size > 2 ? -1 : 0);
    // A last group of fewer frames is padded with zeros; only its frames are written back.
    for (int32_t n = 0; n < count; n += kWidth) {
        const bool whole = count - n >= kWidth;
        F x{};
        if (whole)
            std::memcpy(&x, in + n, sizeof x);
        else
            for (int32_t k = 0; k < count - n; ++k) x[k] = in[n + k];
        const F driven = x * r.drive;
        const F magnitude = reinterpret_cast<F>(reinterpret_cast<I>(driven) & 0x7FFFFFFF);
        const F u = magnitude * 0.15f * r.scale;
        const I inside = u < r.inTable;
        const F truncated = inside ? u : F{};
        const I i = __builtin_convertvector(truncated, I);
        F here, above;
        fetch(r, i, here, above);
        const F entry = __builtin_convertvector(i, F);
        const F within = here + (above - here) * (u - entry);
        const F beyond = r.last + r.lastStep * (u - r.lastEntry);
        const F y = (inside | ((u != u) & sizeAboveTwo)) ? within : beyond;
        const F result = x >= 0.0f ? y : -y;
        if (whole)
            std::memcpy(out + n, &result, sizeof result);
        else
            for (int32_t k = 0; k < count - n; ++k) out[n + k] = result[k];
    }
}

}  // namespace fennomar
