// The linear-interpolating read of a one-period table that the voices use. Audio thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace fennomar {

// Brings a phase (table entries) into 0 <= p < n: n is subtracted while p >= n and added
// while p < 0. A phase that the addition rounds to exactly n (a tiny negative phase) reads
// entry 0; a non-finite phase reads at 0; one beyond 64 periods is reduced by fmodf instead
// of a long loop.
inline float wrapTablePhase(float p, int32_t n) {
    const float length = static_cast<float>(n);
    if (!(std::fabs(p) < 64.0f * length)) {
        if (!std::isfinite(p)) return 0.0f;
        p = std::fmod(p, length);
    }
    while (p >= length) p -= length;
    while (p < 0.0f) p += length;
    return p < length ? p : 0.0f;
}

// Linear interpolation in a one-period table of n entries at phase p (table entries); the
// entry after n - 1 is entry 0. A phase in 0 <= p < n - 1 (the voices' phases nearly always)
// reads entries j and j + 1 directly, as trunc(p) + 1 < n then (n - 1 converts exactly for
// every table length, at most 10^5 entries). A modulated phase lies within a period of that
// range, so one addition or subtraction of n usually brings it into 0 <= p < n; wrapTablePhase
// gives the same value then, and takes every other case.
inline float readTable(const float* table, int32_t n, float phase) {
    if (phase >= 0.0f && phase < static_cast<float>(n - 1)) {
        const int32_t j = static_cast<int32_t>(phase);
        return (table[j + 1] - table[j]) * (phase - static_cast<float>(j)) + table[j];
    }
    const float length = static_cast<float>(n);
    float p = phase;
    if (!(p >= 0.0f && p < length)) {
        p = phase < 0.0f ? phase + length : phase - length;
        if (!(p >= 0.0f && p < length)) p = wrapTablePhase(phase, n);
    }
    const int32_t j = static_cast<int32_t>(p);  // 0 <= p < n
    const int32_t next = j + 1 == n ? 0 : j + 1;
    return (table[next] - table[j]) * (p - static_cast<float>(j)) + table[j];
}

// The interpolation pairs of a one-period table of n entries: pairs[2j] = T[j] and
// pairs[2j + 1] = T[j + 1] - T[j], the last step towards T[0]. readTable's differences, made
// once with the table so that the voices' lanes fetch an entry and its step in one read.
inline void fillPeriodPairs(const float* table, int32_t n, float* pairs) {
    for (int32_t j = 0; j < n; ++j) {
        pairs[2 * j] = table[j];
        pairs[2 * j + 1] = (j + 1 < n ? table[j + 1] : table[0]) - table[j];
    }
}

}  // namespace fennomar
