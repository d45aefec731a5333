// The clipper's lanes in AVX-512 registers, sixteen frames at a time, the table's first entries
// held in registers. Built with -mavx512f -mavx512vl -mavx512dq (no FMA: the arithmetic stays that
// of the baseline); called only after the processor reported those features.
#include "dsp/avx512_unit.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/lane_types.h"
#include "dsp/saturation.h"
#include "dsp/saturation_lanes.h"

namespace fennomar {

namespace {

using F = LaneTypes<64>::F;
using I = LaneTypes<64>::I;

constexpr int32_t kHeldEntries = 128;  // the clipper table's first entries, held in registers

// Entry k (0 <= k < kHeldEntries) of the held table in every lane: each permute picks from 32
// entries by the low five bits of k, bits 5 and 6 choose between the permutes.
inline __m512 heldEntryAvx512(const __m512 (&t)[8], __m512i k) {
    const __m512 e0 = _mm512_permutex2var_ps(t[0], k, t[1]);
    const __m512 e1 = _mm512_permutex2var_ps(t[2], k, t[3]);
    const __m512 e2 = _mm512_permutex2var_ps(t[4], k, t[5]);
    const __m512 e3 = _mm512_permutex2var_ps(t[6], k, t[7]);
    const __mmask16 upper32 = _mm512_test_epi32_mask(k, _mm512_set1_epi32(32));
    const __mmask16 upper64 = _mm512_test_epi32_mask(k, _mm512_set1_epi32(64));
    return _mm512_mask_blend_ps(upper64, _mm512_mask_blend_ps(upper32, e0, e1), _mm512_mask_blend_ps(upper32, e2, e3));
}

// The clipper's table entries of a group of sixteen from the registers while every index lies
// below kHeldEntries - 1, from gathers otherwise.
struct HeldEntriesAvx512 {
    __m512 t[8];
    void operator()(const SaturationRun& r, const I& i, F& here, F& above) const {
        __m512i index;
        std::memcpy(&index, &i, sizeof index);
        __m512 low, high;
        if (_mm512_cmpge_epi32_mask(index, _mm512_set1_epi32(kHeldEntries - 1)) == 0) {
            low = heldEntryAvx512(t, index);
            high = heldEntryAvx512(t, _mm512_add_epi32(index, _mm512_set1_epi32(1)));
        } else {
            low = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, index, r.table, 4);
            high = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, index, r.table + 1, 4);
        }
        std::memcpy(&here, &low, sizeof here);
        std::memcpy(&above, &high, sizeof above);
    }
};

}  // namespace

// The clipper's step() sixteen frames at a time by saturateLanesIn, its first kHeldEntries table
// entries held in registers. A table too short for the registers takes the AVX2 form.
void saturateLanesAvx512(const SaturationRun& r, const float* in, float* out, int32_t count) {
    if (r.size < kHeldEntries) {
        saturateLanesAvx2(r, in, out, count);
        return;
    }
    HeldEntriesAvx512 held;
    for (int k = 0; k < 8; ++k) held.t[k] = _mm512_loadu_ps(r.table + 16 * k);
    saturateLanesIn<Avx512Tag, 16>(r, in, out, count, held);
}

}  // namespace fennomar
