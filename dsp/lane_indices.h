// Lane indices taken out of a vector register into general registers two at a time: one 64-bit
// move carries two 32-bit lanes, where taking each lane out on its own costs two instructions
// on the processors measured. For the units that fetch table entries by loads; instantiate with
// the unit's tag, so that no unit shares another's copy.
#pragma once

#include <immintrin.h>

#include <cstdint>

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

}  // namespace fennomar
