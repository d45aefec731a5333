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

namespace fennomar {
namespace {
struct Avx2Tag {};
}  // namespace
}  // namespace fennomar
