// The eight lanes as two groups of four SSE2 lanes: the x86-64 baseline, every processor.
#include "dsp/processor_path.h"
#include "engine/voice_formula.h"
#include "engine/voice_vectors.h"

namespace fennomar {

void renderLanesBaseline(LaneState& s, int32_t frames) {
    VoiceFormula<VectorTraits<BaselineTag, 4>>::runAll(s, frames);
}

}  // namespace fennomar
