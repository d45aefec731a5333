// The eight lanes as one group of eight AVX2 lanes. Built with -mavx2 (and nothing that would
// change the arithmetic: no FMA); called only after the processor reported AVX2. Everything
// this unit instantiates carries a tag of its unnamed namespace, so no AVX2 code is shared
// with the baseline units.
#include "engine/voice_formula.h"
#include "engine/voice_vectors.h"

#if !defined(__AVX2__)
#error "this unit is built with -mavx2"
#endif

namespace fennomar {

namespace {
struct Avx2Tag {};
}  // namespace

void renderLanesAvx2(LaneState& s, int32_t frames) { VoiceFormula<VectorTraits<Avx2Tag, 8>>::runAll(s, frames); }

}  // namespace fennomar
