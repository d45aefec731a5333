// The eight lanes as two groups of four SSE2 lanes: the x86-64 baseline, every processor.
#include "engine/voice_formula.h"
#include "engine/voice_vectors.h"

namespace fennomar {

namespace {
struct Sse2Tag {};
}  // namespace

void renderLanesSse2(LaneState& s, int32_t frames) { VoiceFormula<VectorTraits<Sse2Tag, 4>>::runAll(s, frames); }

}  // namespace fennomar
