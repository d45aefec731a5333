// The scalar lane path, the plain voice and the out-of-line steps that every lane path
// shares. Audio thread only.
#include "engine/voice_lanes.h"

#include <limits>

#include "dsp/table_read.h"
#include "engine/voice_formula.h"
#include "voice/envelope.h"

namespace fennomar {

namespace {

// One lane: plain float arithmetic.
struct ScalarTraits {
    using F = float;
    using I = int32_t;
    using M = bool;
    static constexpr int kWidth = 1;
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }
    static I loadInt(const int32_t* p) { return *p; }
    static void storeInt(int32_t* p, I v) { *p = v; }
    static F toFloat(I v) { return static_cast<float>(v); }
    static I truncate(F v) { return static_cast<int32_t>(v); }
    static I increment(I v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }
    static M fromInt(I v) { return v != 0; }
    static M both(M a, M b) { return a && b; }
    static M invert(M a) { return !a; }
    static M lessThan(F a, float b) { return a < b; }
    static M atLeast(F a, float b) { return a >= b; }
    static M above(F a, F b) { return a > b; }
    static M equal(F a, float b) { return a == b; }
    static M within(F a, float n) { return a >= 0.0f && a < n; }
    static F repeat(const float* p) { return *p; }
    static F select(M m, F a, F b) { return m ? a : b; }
    static F maximum(F a, F b) { return a > b ? a : b; }
    static F minimum(F a, F b) { return a < b ? a : b; }
    static float lane(F v, int) { return v; }
    static F setLane(F, int, float x) { return x; }
    static int bits(M m) { return m ? 1 : 0; }
    static bool allSet(M m) { return m; }
    static F fraction(F p, I j) { return p - static_cast<float>(j); }
    static void gatherPairs(const float* pairs, I index, F& value, F& step) {
        value = pairs[2 * index];
        step = pairs[2 * index + 1];
    }
};

using ScalarFormula = VoiceFormula<ScalarTraits>;

// envelopeLevel as written, on the voice itself.
struct PlainEnvelopes {
    Voice& voice;
    bool steady() const { return false; }
    float level(int e, float, int32_t count) {
        voice.sampleCount = count;
        return envelopeLevel(voice, e);
    }
};

// m = -1 attack L0 -> L1, 0 hold L1, 1 decay L1 -> L2, 2 sustain segment L2 -> L3, 3 sustained L3.
constexpr int kStart[5] = {0, 1, 1, 2, 3};
constexpr int kTarget[5] = {1, 1, 2, 3, 3};

}  // namespace

void refindSegment(LaneState& s, int e, int lane, float l) {
    const EnvelopeStages& st = s.voices[lane]->stages[e];
    LaneEnvelope& v = s.envelope[e];
    int m = 3;
    while (m >= 0 && !(l > static_cast<float>(st.stageEnd[m]))) --m;
    v.segment[lane] = m;
    float next = std::numeric_limits<float>::infinity();
    for (int j = m + 1; j < 4; ++j) {
        const float end = static_cast<float>(st.stageEnd[j]);
        next = end < next ? end : next;
    }
    v.threshold[lane] = next;
    const float* L = st.stageLevel;
    v.start[lane] = L[kStart[m + 1]];
    v.rise[lane] = L[kTarget[m + 1]] - v.start[lane];
    v.offset[lane] = m < 0 ? 0.0f : static_cast<float>(st.stageEnd[m]);
    v.rate[lane] = m < 3 ? st.stageRate[m + 1] : 0.0f;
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
            if (s.held[lane] != 0) voice.heldLevels[e] = s.level[e][lane];
        }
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
    ScalarFormula::run(s, envelopes, lane, frames);
}

}  // namespace fennomar
