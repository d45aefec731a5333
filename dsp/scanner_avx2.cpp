// The scanner's sweep weights and the reads of a run in AVX2 registers, the reads eight frames
// at a time: eight frames that share a tap number read eight neighbours of the linear copy
// backwards, others fetch their entries by eight loads (no gathers). Built with -mavx2 (no FMA:
// the arithmetic stays that of the baseline); called only after the processor reported AVX2.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "dsp/avx2_unit.h"
#include "dsp/scanner.h"
#include "dsp/scanner_lanes.h"

namespace fennomar {

namespace {

// base[index[k]] for the eight lanes, by eight loads: the AVX2 forms never gather, since a
// gather runs as microcode on some processors with AVX2 and then costs more than the loads.
inline __m256 loadEightAvx2(const float* base, __m256i index) {
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    return _mm256_setr_ps(base[at[0]], base[at[1]], base[at[2]], base[at[3]], base[at[4]], base[at[5]], base[at[6]],
                          base[at[7]]);
}

}  // namespace

bool sweepWeightsAvx2(const float* phases, int32_t count, int32_t* tap, float* weight, float* next) {
    return sweepWeightsIn<Avx2Tag>(phases, count, tap, weight, next);
}

void scanRunBothTapsAvx2(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                         const float* next) {
    float history[kScannerRun + kScannerLinearLine];
    scannerHistory(r, buffer, count, history);
    const __m256i lowTaps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.taps));
    const __m256i highTaps = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.taps + 8));
    const __m256i seven = _mm256_set1_epi32(7), one = _mm256_set1_epi32(1);
    const __m256 dry = _mm256_set1_ps(r.dry), wet = _mm256_set1_ps(r.wet);
    // The delay of tap m: one of the two halves of the sixteen taps, by m's fourth bit.
    auto delayOf = [&](__m256i m) {
        const __m256i low = _mm256_permutevar8x32_epi32(lowTaps, m);
        const __m256i high = _mm256_permutevar8x32_epi32(highTaps, m);
        return _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(m, seven));
    };
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) {
        // count - 1 - n for the eight frames.
        const __m256i at =
            _mm256_sub_epi32(_mm256_set1_epi32(count - 1 - n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tap + n));
        __m256 first, second;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(m, _mm256_set1_epi32(tap[n]))) == -1) {
            // The eight frames share one tap number: frame n + k reads entry count - 1 - n - k +
            // delay, eight neighbours of the copy from count - 8 - n + delay up, read backwards.
            const __m256i backwards = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
            const float* from = history + (count - 8 - n);
            first = _mm256_permutevar8x32_ps(_mm256_loadu_ps(from + r.taps[tap[n]]), backwards);
            second = _mm256_permutevar8x32_ps(_mm256_loadu_ps(from + r.taps[tap[n] + 1]), backwards);
        } else {
            first = loadEightAvx2(history, _mm256_add_epi32(at, delayOf(m)));
            second = loadEightAvx2(history, _mm256_add_epi32(at, delayOf(_mm256_add_epi32(m, one))));
        }
        const __m256 s = _mm256_mul_ps(_mm256_loadu_ps(weight + n), first);
        const __m256 added = _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(next + n), second));
        const __m256 x = _mm256_loadu_ps(buffer + n);
        _mm256_storeu_ps(buffer + n, _mm256_add_ps(_mm256_mul_ps(dry, x), _mm256_mul_ps(added, wet)));
    }
    scanFramesFromCopy<Avx2Tag>(r, history, buffer, n, count, tap, weight, next);
    scannerCommit(r, history, count);
}

}  // namespace fennomar
