// The eight lanes as one group of eight 256-bit lanes with AVX-512 F, VL and DQ, a steady group
// two frames at a time in 512-bit registers. Built with -mavx512f -mavx512vl -mavx512dq (and
// nothing that would change the arithmetic: no FMA); called only after the processor reported
// those features. Everything this unit instantiates carries the tag of its unnamed namespace.
#include "dsp/avx512_unit.h"
#include "engine/voice_formula.h"
#include "engine/voice_formula_avx512.h"
#include "engine/voice_vectors_avx512.h"

namespace fennomar {

void renderLanesAvx512(LaneState& s, int32_t frames) {
    using T = Avx512Traits<Avx512Tag>;
    using R = Avx512FramePairTraits<Avx512Tag>;
    VoiceFormula<T, R>::runAll<FramePairSteady<T, R>>(s, frames);
}

}  // namespace fennomar
