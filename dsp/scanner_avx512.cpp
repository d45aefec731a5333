// The sweep's weights and the reads of a run in AVX-512 registers. Built with -mavx512f
// -mavx512vl -mavx512dq (no FMA: the arithmetic stays that of the baseline); called only after
// the processor reported those features.
#include "dsp/avx512_unit.h"

#include <immintrin.h>

#include <cstdint>

#include "dsp/scanner.h"
#include "dsp/scanner_lanes.h"

namespace fennomar {

bool sweepWeightsAvx512(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    return sweepWeightsIn<Avx512Tag, 8>(phases, count, tap, weight, next);
}

// The scanner's both-taps run sixteen frames at a time: while the sixteen frames share one tap
// number, their reads of each tap are sixteen neighbouring entries of the linear copy, read
// backwards; otherwise the entries come by gathers. The same operations as the other forms.
void scanRunBothTapsAvx512(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                           const float* next) {
    float history[kScannerRun + kScannerLinearLine];
    scannerHistory(r, buffer, count, history);
    const __m512i taps = _mm512_loadu_si512(r.taps);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i backwards = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512 dry = _mm512_set1_ps(r.dry), wet = _mm512_set1_ps(r.wet);
    int32_t n = 0;
    for (; n + 16 <= count; n += 16) {
        const __m512i m = _mm512_loadu_si512(tap + n);
        __m512 first, second;
        if (_mm512_cmpneq_epi32_mask(m, _mm512_set1_epi32(tap[n])) == 0) {
            // Frame n + k reads entry count - 1 - n - k + delay: from count - 16 - n + delay up.
            const float* from = history + (count - 16 - n);
            first = _mm512_maskz_permutexvar_ps(0xFFFF, backwards, _mm512_loadu_ps(from + r.taps[tap[n]]));
            second = _mm512_maskz_permutexvar_ps(0xFFFF, backwards, _mm512_loadu_ps(from + r.taps[tap[n] + 1]));
        } else {
            const __m512i at =
                _mm512_sub_epi32(_mm512_set1_epi32(count - 1 - n),
                                 _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
            const __m512i d1 = _mm512_maskz_permutexvar_epi32(0xFFFF, m, taps);
            const __m512i d2 = _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_add_epi32(m, one), taps);
            first = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, _mm512_add_epi32(at, d1), history, 4);
            second = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xFFFF, _mm512_add_epi32(at, d2), history, 4);
        }
        const __m512 s = _mm512_mul_ps(_mm512_loadu_ps(weight + n), first);
        const __m512 added = _mm512_add_ps(s, _mm512_mul_ps(_mm512_loadu_ps(next + n), second));
        const __m512 x = _mm512_loadu_ps(buffer + n);
        _mm512_storeu_ps(buffer + n, _mm512_add_ps(_mm512_mul_ps(dry, x), _mm512_mul_ps(added, wet)));
    }
    scanFramesFromCopy<Avx512Tag>(r, history, buffer, n, count, tap, weight, next);
    scannerCommit(r, history, count);
}

}  // namespace fennomar
