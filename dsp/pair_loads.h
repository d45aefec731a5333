// Table reads by 64-bit loads: for each lane's index j, the two neighbouring floats at
// base + kStride x j (a pair table's entry and step with kStride 2, a table's entry and the
// next with 1) by one load, parted into the first floats and the second floats in lane order.
// The lanes' indices leave the vector register two at a time: one 64-bit move carries two
// 32-bit lanes, where taking each lane out on its own costs two instructions on the processors
// measured. For the units that read tables by loads (no gathers); instantiate with the unit's
// tag, so that no unit shares another's copy.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fennomar {

// Four 32-bit lanes held as two 64-bit halves; lane k by a shift.
template <class Tag>
struct FourIndices {
    uint64_t low, high;

    explicit FourIndices(__m128i v)
        : low(static_cast<uint64_t>(_mm_cvtsi128_si64(v))),
          high(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)))) {}

    uint32_t operator[](int k) const {
        const uint64_t half = k < 2 ? low : high;
        return static_cast<uint32_t>((k & 1) != 0 ? half >> 32 : half);
    }
};

// The registers of four and of eight lanes that PairLoads::four and ::eight take.
template <int kWidth>
struct PairRegisters;
template <>
struct PairRegisters<4> {
    using Index = __m128i;
    using Value = __m128;
};
template <>
struct PairRegisters<8> {
    using Index = __m256i;
    using Value = __m256;
};

template <class Tag, int kStride>
struct PairLoads {
    // The pairs of j0 and j1 in one register: first0 second0 first1 second1. A table of stride 1
    // holds its pairs at any four-byte boundary: they are copied out; those of a pair table lie
    // on eight-byte boundaries and go straight into the register's halves.
    static __m128 two(const float* base, uint32_t j0, uint32_t j1) {
        const float* p0 = base + kStride * size_t{j0};
        const float* p1 = base + kStride * size_t{j1};
        if constexpr (kStride % 2 == 0) {
            const __m128 a = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p0)));
            return _mm_loadh_pi(a, reinterpret_cast<const __m64*>(p1));
        } else {
            double a, b;
            std::memcpy(&a, p0, sizeof a);
            std::memcpy(&b, p1, sizeof b);
            return _mm_castpd_ps(_mm_set_pd(b, a));
        }
    }
    // Four lanes from the indices in a register.
    static void four(const float* base, __m128i index, __m128& first, __m128& second) {
        const FourIndices<Tag> k(index);
        const __m128 low = two(base, k[0], k[1]), high = two(base, k[2], k[3]);
        first = _mm_shuffle_ps(low, high, 0x88);
        second = _mm_shuffle_ps(low, high, 0xDD);
    }
#if defined(__AVX2__)
    // Lanes 0 .. 7 at j0 .. j7: f0 s0 f1 s1 | f4 s4 f5 s5 and f2 s2 f3 s3 | f6 s6 f7 s7, then
    // the even and the odd floats.
    static void eight(const float* base, uint32_t j0, uint32_t j1, uint32_t j2, uint32_t j3, uint32_t j4, uint32_t j5,
                      uint32_t j6, uint32_t j7, __m256& first, __m256& second) {
        const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(two(base, j0, j1)), two(base, j4, j5), 1);
        const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(two(base, j2, j3)), two(base, j6, j7), 1);
        first = _mm256_shuffle_ps(low, high, 0x88);
        second = _mm256_shuffle_ps(low, high, 0xDD);
    }
    // The indices in a register, taken out two at a time.
    static void eight(const float* base, __m256i index, __m256& first, __m256& second) {
        const FourIndices<Tag> k0(_mm256_castsi256_si128(index)), k4(_mm256_extracti128_si256(index, 1));
        eight(base, k0[0], k0[1], k0[2], k0[3], k4[0], k4[1], k4[2], k4[3], first, second);
    }
    // The indices in memory (the AVX-512 voice pass of two frames a step: measured faster there,
    // where the pass is bound by other work than taking the indices out).
    static void eight(const float* base, const uint32_t* k, __m256& first, __m256& second) {
        eight(base, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], first, second);
    }
#endif
};

}  // namespace fennomar
