// The head of every unit built for AVX2 (with -mavx2, and nothing that would change the
// arithmetic: no FMA): it stops a build without the option, and gives the unit a tag of its own
// unnamed namespace. The unit instantiates the lane templates with that tag, so that no AVX2
// code reaches the baseline units through a shared inline function or template. Such a unit is
// called only after the processor reported AVX2 (dsp/cpu_features.h).
#pragma once

#if !defined(__AVX2__)
#error "this unit is built with -mavx2"
#endif

namespace fennomar {
namespace {
struct Avx2Tag {};
}  // namespace
}  // namespace fennomar
