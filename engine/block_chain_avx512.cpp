// The block chain's lane passes in AVX-512 registers. Built with -mavx512f -mavx512vl
// -mavx512dq (no FMA: the arithmetic stays that of the baseline); chosen only after the
// processor reported those features.
#include "dsp/avx512_unit.h"
#include "engine/block_chain_lanes.h"

#include <immintrin.h>

#include <cstring>

#include "dsp/lane_types.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

namespace {

using F = LaneTypes<64>::F;
using I = LaneTypes<64>::I;

constexpr int32_t kHeldEntries = 128;  // the clipper table's first entries, held in registers

// Entry k (0 <= k < kHeldEntries) of the held table in every lane: each permute picks from 32
// entries by the low five bits of k, bits 5 and 6 choose between the permutes.
inline __m512 heldEntry(const __m512 (&t)[8], __m512i k) {
    const __m512 e0 = _mm512_permutex2var_ps(t[0], k, t[1]);
    const __m512 e1 = _mm512_permutex2var_ps(t[2], k, t[3]);
    const __m512 e2 = _mm512_permutex2var_ps(t[4], k, t[5]);
    const __m512 e3 = _mm512_permutex2var_ps(t[6], k, t[7]);
    const __mmask16 upper32 = _mm512_test_epi32_mask(k, _mm512_set1_epi32(32));
    const __mmask16 upper64 = _mm512_test_epi32_mask(k, _mm512_set1_epi32(64));
    return _mm512_mask_blend_ps(upper64, _mm512_mask_blend_ps(upper32, e0, e1), _mm512_mask_blend_ps(upper32, e2, e3));
}

// The clipper's step() sixteen frames at a time with the operations of saturateLanesIn: the
// table entries that a group reads come from the registers while every index lies below
// kHeldEntries - 1, from gathers otherwise. A table too short for the registers takes the
// processor's lane form.
void saturateHeld(const SaturationRun& r, const float* in, float* out, int32_t count) {
    if (r.size < kHeldEntries) {
        saturateLanes(r, in, out, count);
        return;
    }
    __m512 t[8];
    for (int k = 0; k < 8; ++k) t[k] = _mm512_loadu_ps(r.table + 16 * k);
    const I sizeAboveTwo = I{} + (r.size > 2 ? -1 : 0);
    for (int32_t n = 0; n < count; n += 16) {
        const bool whole = count - n >= 16;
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
        __m512i index;
        std::memcpy(&index, &i, sizeof index);
        __m512 low, high;
        if (_mm512_cmpge_epi32_mask(index, _mm512_set1_epi32(kHeldEntries - 1)) == 0) {
            low = heldEntry(t, index);
            high = heldEntry(t, _mm512_add_epi32(index, _mm512_set1_epi32(1)));
        } else {
            low = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, index, r.table, 4);
            high = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, index, r.table + 1, 4);
        }
        F here, above;
        std::memcpy(&here, &low, sizeof here);
        std::memcpy(&above, &high, sizeof above);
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

}  // namespace

const ChainLanes kChainLanesAvx512 = chainlanes::lanesOf<Avx512Tag>(sweepWeightsAvx512, saturateHeld);

}  // namespace fennomar
