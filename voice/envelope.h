// The three envelopes of a voice: set up at note-on, evaluated once per sample by the
// renderer. Audio thread only.
#pragma once

#include <cstdint>

#include "voice/envelope_segment.h"
#include "voice/voice.h"
#include "dsp/numeric.h"
#include "program/program_record.h"

namespace fennomar {

// Fills envelope e of voice from a scaled copy of an EnvelopeSpec, with curve (curveLength
// entries, the engine's fade table) shaping the held segments; heldLevels[e] = 0. Returns 1
// and changes nothing for e outside 0 .. kEnvelopesPerVoice - 1, else 0.
int setupEnvelope(Voice& voice, int e, const EnvelopeSpec& source, const float* curve, int32_t curveLength);

// Updates levels[e] for the voice's state and sampleCount and returns it; 0.0 for e outside
// 0 .. kEnvelopesPerVoice - 1. A fraction outside 0..1 (negative time factor, times that wrapped
// 32 bits) holds the segment's start below 0 and its target above 1; the curve is read only
// at entries 0 .. curveLength - 1. A release with a negative time factor ends at once.
inline float envelopeLevel(Voice& voice, int e);

// The curve value at fraction f of a held segment: entry 0 (which is 0) for f <= 0 or NaN, 1
// from the last entry on; without a curve the fraction itself.
inline float curveValue(const EnvelopeStages& stages, float f) {
    const int32_t length = stages.curve != nullptr ? stages.curveLength : 0;
    if (length <= 0) return f;
    const float u = f * static_cast<float>(length);
    if (!(u >= 0.0f)) return stages.curve[0];
    // trunc(u) >= length - 1 exactly when u >= length - 1.
    if (u >= static_cast<float>(length - 1)) return 1.0f;
    const int32_t i = static_cast<int32_t>(u);
    const float* curve = stages.curve;
    return curve[i] + (curve[i + 1] - curve[i]) * (u - static_cast<float>(i));
}

// Evaluated three times per sounding voice and sample: defined here so that the renderer's
// loop keeps it inline.
inline float envelopeLevel(Voice& voice, int e) {
    if (e < 0 || e >= kEnvelopesPerVoice) return 0.0f;
    float& level = voice.levels[e];
    if (voice.sampleCount < 0) {
        level = 0.0f;
        return level;
    }
    const EnvelopeStages& stages = voice.stages[e];
    const float tau = static_cast<float>(voice.sampleCount) * voice.microsPerSample;
    const float l = timeFactor(stages, voice.key) * tau;

    if (voice.state == Held) {
        const int m = heldSegment(stages, l);
        const EnvelopeSegment segment = segmentOf(stages, m);
        const float f = m == 3 ? 0.0f : segmentFraction(l, segment.offset, segment.rate);
        level = segmentLevel(segment.target - segment.start, curveValue(stages, f), segment.start);
        voice.heldLevels[e] = level;
    } else if (voice.state == Released) {
        if (!(l >= 0.0f) || l >= static_cast<float>(stages.releaseTime) || stages.releaseTime == 0) {
            level = 0.0f;
        } else {
            const float h = voice.heldLevels[e];
            level = releaseLevel(stages.stageLevel[4] - h, l, stages.releaseRate, h);
        }
    }
    return level;
}

}  // namespace fennomar
