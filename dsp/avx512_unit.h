// The head of every unit built for AVX-512 (with -mavx512f -mavx512vl -mavx512dq, and no FMA):
// it stops a build without those options, and gives the unit a tag of its own unnamed
// namespace, as dsp/avx2_unit.h does for AVX2. Such a unit is called only after the processor
// reported all three features (dsp/processor_path.h).
#pragma once

#if !defined(__AVX512F__) || !defined(__AVX512VL__) || !defined(__AVX512DQ__)
#error "this unit is built with -mavx512f -mavx512vl -mavx512dq"
#endif

namespace fennomar {
namespace {
struct Avx512Tag {};
}  // namespace
}  // namespace fennomar
