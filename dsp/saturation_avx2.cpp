// The clipper's lanes in AVX2 registers, the table entries fetched by loads. Built with
// -mavx2 (no FMA: the arithmetic stays that of the baseline); called only after the processor
// reported AVX2.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/avx2_unit.h"
#include "dsp/saturation_lanes.h"

namespace fennomar {

namespace {

// The entries at i and i + 1 of a group of eight: neighbours in the table, so each lane's pair
// comes by one 64-bit load (no gathers: a gather runs as microcode on some processors with
// AVX2), then the pairs are parted into the two registers.
struct PairLoadsAvx2 {
    template <class F, class I>
    void operator()(const SaturationRun& r, const I& i, F& here, F& above) const {
        static_assert(sizeof(F) == 32 && sizeof(I) == 32);
        alignas(32) int32_t at[8];
        std::memcpy(at, &i, sizeof at);
        auto pair = [&r](int32_t k) {  // 64 bits from any float of the table
            double bits;
            std::memcpy(&bits, r.table + k, sizeof bits);
            return bits;
        };
        auto pairs = [&](int k) { return _mm_set_pd(pair(at[k + 1]), pair(at[k])); };
        // Lanes 0 .. 3 and 4 .. 7, each pair (entry, next entry) in 64 bits.
        const __m256 low = _mm256_castpd_ps(_mm256_set_m128d(pairs(2), pairs(0)));
        const __m256 high = _mm256_castpd_ps(_mm256_set_m128d(pairs(6), pairs(4)));
        // Per 128-bit half: the first (second) floats of both registers' pairs, then the
        // 64-bit quarters back into lane order.
        const __m256d entries = _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low, high, 0x88)), 0xD8);
        const __m256d nexts = _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(low, high, 0xDD)), 0xD8);
        std::memcpy(&here, &entries, sizeof here);
        std::memcpy(&above, &nexts, sizeof above);
    }
};

}  // namespace

void saturateLanesAvx2(const SaturationRun& r, const float* in, float* out, int32_t count) {
    saturateLanesIn<Avx2Tag, 8>(r, in, out, count, PairLoadsAvx2{});
}

}  // namespace fennomar
