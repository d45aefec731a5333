// The lane form of the clipper's step(), for dsp/saturation.cpp (baseline),
// dsp/saturation_avx2.cpp (AVX2) and dsp/saturation_avx512.cpp (AVX-512), each instantiating it
// with a tag of its own. Not for other units.
#pragma once

#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "dsp/pair_loads.h"
#include "dsp/lane_types.h"
#include "dsp/saturation.h"

namespace fennomar {

// The entries at i and i + 1 of a group: neighbours in the table, so each lane's pair comes by
// one 64-bit load (dsp/pair_loads.h; no gathers: a gather runs as microcode on some processors
// with AVX2 and then costs more than the loads): four lanes in SSE2 registers, eight in AVX2
// ones (in a unit built for AVX2). Tag: the unit's, so that no copy is shared between units
// built for different processors.
template <class Tag>
struct EntriesByPairLoads {
    template <class F, class I>
    void operator()(const SaturationRun& r, const I& i, F& here, F& above) const {
        constexpr int kWidth = static_cast<int>(sizeof(F) / sizeof(float));
        static_assert(kWidth == 4 || kWidth == 8);
#if !defined(__AVX2__)
        static_assert(kWidth == 4, "eight lanes of pairs need a unit built for AVX2");
#endif
        using Loads = PairLoads<Tag, 1>;
        typename PairRegisters<kWidth>::Index index;
        typename PairRegisters<kWidth>::Value entries, nexts;
        std::memcpy(&index, &i, sizeof index);
        if constexpr (kWidth == 4)
            Loads::four(r.table, index, entries, nexts);
        else
            Loads::eight(r.table, index, entries, nexts);
        std::memcpy(&here, &entries, sizeof here);
        std::memcpy(&above, &nexts, sizeof above);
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
