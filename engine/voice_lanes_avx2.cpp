// The eight lanes as one group of eight AVX2 lanes, and the voice sum eight frames at a time
// (also for the AVX-512 path). Built with -mavx2 (and nothing that would change the
// arithmetic: no FMA); called only after the processor reported AVX2. Everything this unit
// instantiates carries a tag of its unnamed namespace, so no AVX2 code is shared with the
// baseline units.
#include <immintrin.h>

#include "dsp/avx2_unit.h"
#include "engine/voice_formula.h"
#include "engine/voice_vectors.h"

namespace fennomar {

void renderLanesAvx2(LaneState& s, int32_t frames) { VoiceFormula<VectorTraits<Avx2Tag, 8>>::runAll(s, frames); }

int32_t sumVoicesAvx2(const float* contribution, const float* volume, float* left, int32_t frames, int voices) {
    static_assert(kLanes == 8);
    int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const float* t = contribution + i * kLanes;
        __m256 r[8];
        for (int k = 0; k < 8; ++k) r[k] = _mm256_loadu_ps(t + k * kLanes);  // frame i + k
        // The 8 x 8 block turned: column v holds voice v of the eight frames.
        __m256 u[8];
        for (int h = 0; h < 2; ++h) {
            const __m256 t0 = _mm256_unpacklo_ps(r[4 * h], r[4 * h + 1]);
            const __m256 t1 = _mm256_unpackhi_ps(r[4 * h], r[4 * h + 1]);
            const __m256 t2 = _mm256_unpacklo_ps(r[4 * h + 2], r[4 * h + 3]);
            const __m256 t3 = _mm256_unpackhi_ps(r[4 * h + 2], r[4 * h + 3]);
            u[4 * h] = _mm256_shuffle_ps(t0, t2, 0x44);      // voices 0 and 4
            u[4 * h + 1] = _mm256_shuffle_ps(t0, t2, 0xEE);  // 1 and 5
            u[4 * h + 2] = _mm256_shuffle_ps(t1, t3, 0x44);  // 2 and 6
            u[4 * h + 3] = _mm256_shuffle_ps(t1, t3, 0xEE);  // 3 and 7
        }
        __m256 column[8];
        for (int v = 0; v < 4; ++v) {
            column[v] = _mm256_permute2f128_ps(u[v], u[v + 4], 0x20);
            column[v + 4] = _mm256_permute2f128_ps(u[v], u[v + 4], 0x31);
        }
        __m256 sum = _mm256_setzero_ps();
        for (int v = 0; v < 8; ++v)
            if (voices & (1 << v)) sum = _mm256_add_ps(sum, column[v]);
        _mm256_storeu_ps(left + i, _mm256_mul_ps(sum, _mm256_loadu_ps(volume + i)));
    }
    return i;
}

}  // namespace fennomar
