// Each lane on its own with AVX2: its carrier reads and terms (and in a steady pass its
// modulator reads) eight frames at a time in 256-bit registers, every table read by 64-bit
// loads or through windows of four pairs (no gathers). Built with -mavx2 (and nothing that
// would change the arithmetic: no FMA); called only after the processor reported AVX2.
// Everything this unit instantiates carries the tag of its unnamed namespace.
#include "dsp/avx2_unit.h"
#include "engine/voice_formula.h"
#include "engine/voice_formula_one_lane.h"
#include "engine/voice_vectors.h"
#include "engine/voice_vectors_avx2.h"

namespace fennomar {

void renderLanesAvx2Single(LaneState& s, int32_t frames) {
    using T = ScalarLaneTraits<Avx2Tag>;
    using R = Avx2RunTraits<Avx2Tag>;
    VoiceFormula<T, R>::runAll<OneLaneSteady<T, R>>(s, frames);
}

}  // namespace fennomar
