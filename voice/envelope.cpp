/*
 * Turns an envelope record's milliseconds and percentages into the microsecond stage ends,
 * reciprocal rates and level fractions that envelopeLevel reads for each sample, so the per-sample
 * path needs no division. Setup must precede a note's first evaluation. The curve pointer is
 * stored, not copied, so the table has to outlive its use by the voice.
 */
#include "voice/envelope.h"

#include "dsp/numeric.h"

namespace fennomar {

namespace {

float rateOf(int32_t duration) { return duration != 0 ? 1.0f / static_cast<float>(duration) : 1.0f; }

// keyTracking x 0.1 / divisor; a divisor of 0 belongs to a slope that no sounding key uses.
float slope(int32_t keyTracking, int32_t divisor) {
    return divisor != 0 ? static_cast<float>(keyTracking) * 0.1f / static_cast<float>(divisor) : 0.0f;
}

}  // namespace

int setupEnvelope(Voice& voice, int e, const EnvelopeSpec& source, const float* curve, int32_t curveLength) {
    if (e < 0 || e >= kEnvelopesPerVoice) return 1;
    EnvelopeStages& stages = voice.stages[e];
    const int32_t tracking = source.keyTracking == -128 ? -100 : source.keyTracking;
    stages.slopeAbove = slope(tracking, 127 - source.keyCenter);
    stages.slopeBelow = slope(tracking, source.keyCenter);
    const int8_t levels[5] = {source.startLevel, source.peakLevel, source.decayLevel, source.sustainLevel,
                              source.releaseLevel};
    for (int j = 0; j < 5; ++j) stages.stageLevel[j] = static_cast<float>(levels[j]) * 0.01f;
    // Ends are cumulative: 10, 5, 20 and 100 ms give 10000, 15000, 35000 and 135000.
    const int32_t t0 = wrapMul(source.attackMs, 1000);
    const int32_t t1 = wrapAdd(t0, wrapMul(source.holdMs, 1000));
    const int32_t t2 = wrapAdd(t1, wrapMul(source.decayMs, 1000));
    const int32_t t3 = wrapAdd(t2, wrapMul(source.sustainMs, 1000));
    stages.stageEnd[0] = t0;
    stages.stageEnd[1] = t1;
    stages.stageEnd[2] = t2;
    stages.stageEnd[3] = t3;
    stages.releaseTime = wrapMul(source.releaseMs, 1000);
    stages.stageRate[0] = rateOf(t0);
    stages.stageRate[1] = rateOf(wrapSub(t1, t0));
    stages.stageRate[2] = rateOf(wrapSub(t2, t1));
    stages.stageRate[3] = rateOf(wrapSub(t3, t2));
    stages.releaseRate = rateOf(stages.releaseTime);
    stages.curve = curve;
    // Length 0 makes curveValue return the bare fraction, giving straight segments.
    stages.curveLength = curve != nullptr && curveLength > 0 ? curveLength : 0;
    stages.keyCenter = source.keyCenter;
    // A release that comes before any held evaluation therefore starts from 0.
    voice.heldLevels[e] = 0.0f;
    return 0;
}

}  // namespace fennomar
