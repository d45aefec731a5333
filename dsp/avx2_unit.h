// The head of every unit built for AVX2 (with -mavx2, and nothing that would change the
// arithmetic: no FMA): it stops a build without the option, and gives the unit a tag of its own
// unnamed namespace. The unit instantiates the lane templates with that tag, so that no AVX2
// code reaches the baseline units through a shared template; a shared header's own inline
// functions that the unit calls stay out of line (built for the baseline) or are builtins, so
// that no copy of them is built here (tools/check-vex.sh checks both). Such a unit is chosen
// only through the tables of forms of dsp/processor_path.h, on a processor with AVX2.
#pragma once

#if !defined(__AVX2__)
#error "this unit is built with -mavx2"
#endif

#include <immintrin.h>

#include <cstdint>

namespace fennomar {
namespace {
struct Avx2Tag {};

// base[index[k]] for the eight lanes, by eight loads: the AVX2 forms never gather, since a
// gather runs as microcode on some processors with AVX2 and then costs more than the loads.
inline __m256 loadEightAvx2(const float* base, __m256i index) {
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    return _mm256_setr_ps(base[at[0]], base[at[1]], base[at[2]], base[at[3]], base[at[4]], base[at[5]], base[at[6]],
                          base[at[7]]);
}
}  // namespace
}  // namespace fennomar
