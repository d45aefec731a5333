// Each lane on its own with AVX-512 F, VL and DQ: its carrier reads and terms (and in a steady
// pass its modulator reads) sixteen frames at a time in 512-bit registers. Built with
// -mavx512f -mavx512vl -mavx512dq (and nothing that would change the arithmetic: no FMA);
// called only after the processor reported those features. Everything this unit instantiates
// carries the tag of its unnamed namespace.
#include "dsp/avx512_unit.h"
#include "engine/voice_formula.h"
#include "engine/voice_formula_one_lane.h"
#include "engine/voice_vectors.h"
#include "engine/voice_vectors_avx512.h"

namespace fennomar {

void renderLanesAvx512Single(LaneState& s, int32_t frames) {
    using T = ScalarLaneTraits<Avx512Tag>;
    using R = Avx512RunTraits<Avx512Tag>;
    VoiceFormula<T, R>::runAll<OneLaneSteady<T, R>>(s, frames);
}

}  // namespace fennomar
