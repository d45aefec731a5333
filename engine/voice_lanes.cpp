// The scalar lane path, the plain voice and the out-of-line steps that every lane path
// shares. Audio thread only.
#include "engine/voice_lanes.h"

#include <limits>

#include "dsp/table_read.h"
#include "engine/voice_formula.h"
#include "engine/voice_vectors.h"
#include "voice/envelope.h"

namespace fennomar {

namespace {

// Being in the unnamed namespace, this tag gives the unit its own instantiations of the traits and
// the formula, shared with no other unit.
struct ScalarTag {};
using ScalarTraits = ScalarLaneTraits<ScalarTag>;

using ScalarFormula = VoiceFormula<ScalarTraits>;

// envelopeLevel as written, on the voice itself.
struct PlainEnvelopes {
    Voice& voice;
    bool steady() const { return false; }
    float level(int e, float, int32_t count) {
        // envelopeLevel receives no count of its own, only the voice, so the lane's count must be
        // stored there first.
        voice.sampleCount = count;
        return envelopeLevel(voice, e);
    }
};

}  // namespace

void refindSegment(LaneState& s, int e, int lane, float l) {
    const EnvelopeStages& st = s.voices[lane]->stages[e];
    LaneEnvelope& v = s.envelope[e];
    const int m = heldSegment(st, l);
    // Stays infinite when no later stage has an end below it, so no elapsed time passes the
    // threshold.
    float next = std::numeric_limits<float>::infinity();
    for (int j = m + 1; j < 4; ++j) {
        const float end = static_cast<float>(st.stageEnd[j]);
        // The nearest end wins, whatever the stage order: with m = 1 and ends 900 and 700 for
        // stages 2 and 3, the threshold is 700.
        next = end < next ? end : next;
    }
    v.threshold[lane] = next;
    const EnvelopeSegment segment = segmentOf(st, m);
    v.start[lane] = segment.start;
    v.rise[lane] = segment.target - segment.start;
    v.offset[lane] = segment.offset;
    v.rate[lane] = segment.rate;
    // One flag serves all lanes, so it is recomputed over them after this lane's rise is stored: a
    // lane reaching a flat segment must not clear it while another active held lane still rises.
    bool needed = false;
    for (int k = 0; k < kLanes; ++k) needed = needed || (s.active[k] != 0 && s.held[k] != 0 && v.rise[k] != 0.0f);
    s.curveNeeded[e] = needed;
}

float readTableScalar(const float* table, int32_t n, float phase) { return readTable(table, n, phase); }

void writeBackLane(LaneState& s, int lane, bool freed) {
    Voice& voice = *s.voices[lane];
    voice.phaseA = s.phaseA[lane];
    voice.phaseB = s.phaseB[lane];
    s.lfos[lane]->phase = s.lfoPhase[lane];
    voice.sampleCount = s.count[lane];
    if (!s.plain[lane])
        for (int e = 0; e < kEnvelopesPerVoice; ++e) {
            voice.levels[e] = s.level[e][lane];
            // A released voice keeps the heldLevels of its last held write-back.
            if (s.held[lane] != 0) voice.heldLevels[e] = s.level[e][lane];
        }
    // Must follow the copies above, since it replaces the sampleCount just written; the phases
    // stay as stored.
    if (freed) {
        voice.state = Free;
        voice.key = 0;
        voice.releaseVelocity = 0;
        voice.sampleCount = 0;
    }
}

void renderLanesScalar(LaneState& s, int32_t frames) { ScalarFormula::runAll(s, frames); }

void renderVoicePlain(LaneState& s, int lane, int32_t frames) {
    PlainEnvelopes envelopes{*s.voices[lane]};
    ScalarFormula::run<ScalarFormula::FrameSteady>(s, envelopes, lane, frames);
}

}  // namespace fennomar
