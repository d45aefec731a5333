// The rule of an envelope's segments, written once for envelopeLevel and for the renderer's
// voice lanes: the time factor, the held segment an elapsed time lies in with its start,
// target, offset and rate, and the level formulas of a held segment and of a release. The
// level formulas are templates so that a lane group (a vector of floats) computes them by the
// same operations in the same order as one voice; a lane unit passes its traits as Unit, so
// that no unit built for other processors shares its instantiation.
#pragma once

#include <cstdint>

#include "dsp/processor_path.h"
#include "voice/voice.h"

namespace fennomar {

// The time factor (d x s + 1) of envelope st at key: the envelope's elapsed time is
// factor x tau.
inline float timeFactor(const EnvelopeStages& st, int32_t key) {
    const int32_t d = key - st.keyCenter;
    const float s = d > 0 ? st.slopeAbove : st.slopeBelow;
    return static_cast<float>(d) * s + 1.0f;
}

// The held segment at elapsed time l: -1 attack L0 -> L1, 0 hold L1, 1 decay L1 -> L2,
// 2 sustain segment L2 -> L3, 3 sustained L3 (the last segment end l lies above).
inline int heldSegment(const EnvelopeStages& st, float l) {
    int m = 3;
    while (m >= 0 && !(l > static_cast<float>(st.stageEnd[m]))) --m;
    return m;
}

// Segment m (-1 .. 3) of a held envelope: its level goes from start to target over the
// fraction (l - offset) x rate. The sustained segment holds L3 at rate 0.
struct EnvelopeSegment {
    float start, target, offset, rate;
};

inline EnvelopeSegment segmentOf(const EnvelopeStages& st, int m) {
    static constexpr int kStart[5] = {0, 1, 1, 2, 3};
    static constexpr int kTarget[5] = {1, 1, 2, 3, 3};
    return {st.stageLevel[kStart[m + 1]], st.stageLevel[kTarget[m + 1]],
            m < 0 ? 0.0f : static_cast<float>(st.stageEnd[m]), m < 3 ? st.stageRate[m + 1] : 0.0f};
}

// The fraction of a held segment at elapsed time l.
template <class F, class Unit = BaselineTag>
inline F segmentFraction(F l, F offset, F rate) {
    return (l - offset) * rate;
}

// The level of a held segment from its rise (target - start) and the curve at its fraction.
template <class F, class Unit = BaselineTag>
inline F segmentLevel(F rise, F curve, F start) {
    return rise * curve + start;
}

// The level of a release at elapsed time l from the held level h, fall = L4 - h.
template <class F, class Unit = BaselineTag>
inline F releaseLevel(F fall, F l, F rate, F h) {
    return fall * l * rate + h;
}

}  // namespace fennomar
