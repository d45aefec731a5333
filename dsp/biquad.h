// One second-order filter section: its design fields and its processing state, with the
// design and the processing side by side.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace fennomar {

enum FilterType : int8_t {
    HighPass = 1,
    LowPass = 3,
    BandPass = 9,
};

struct Biquad {
    float b0, b1, b2, a1, a2;  // normalised coefficients, a0 = 1
    float x1, x2, y1, y2;      // last two inputs and outputs
    int8_t type;               // FilterType
    float frequency;           // corner or centre frequency, Hz
    float mix;                 // wet share, 0 < mix < 1, or 1
    float q;                   // Q; for BandPass the bandwidth in octaves
};

// The state of a newly built filter: histories 0, mix 1, q 1, coefficients 0.
void initBiquad(Biquad& filter);

// Recomputes the five coefficients for rate r (Hz); writes the frequency, q and mix limits
// back into the filter. Leaves the histories alone. Does nothing for a rate of 0.
void design(Biquad& filter, float sampleRate);

// The design fields of filter (type, frequency, mix, q and the coefficients) with zero
// histories: the copy a writer designs outside the engine exclusion. Reads only fields that
// the audio thread does not write.
Biquad designCopy(const Biquad& filter);

// Makes the design of designed current in filter (coefficients, frequency, mix and q); the
// histories stay. Under the engine exclusion: a copy of 32 bytes. The frequency is written as
// a shared field, since the parameter read-back takes it without the exclusion.
void commitDesign(Biquad& filter, const Biquad& designed);

// Filters count samples of buffer in place, frame by frame with every flush. Audio thread: the
// block chain's stage-by-stage form (a filter whose mix is not 1); the fused chain runs the
// filters itself.
void process(Biquad& filter, float* buffer, int32_t count);

// first, then second, over count samples of buffer in place: the same as the two process()
// calls, with both filters in one loop.
void processCascade(Biquad& first, Biquad& second, float* buffer, int32_t count);

// The filters' flush: magnitudes below 1e-25 and NaN become 0, and so do infinities, so that
// an overflowing input never sticks in a filter's histories. Written as float comparisons
// (false for NaN), so that the test stays in the vector registers: no trip through the
// integer ones on the filters' recurrence.
inline float flushFilter(float x) {
    const float magnitude = std::fabs(x);
    return magnitude >= 1e-25f && magnitude <= FLT_MAX ? x : 0.0f;
}

// A filter followed frame by frame through a sub-block of at least one frame, for renderers
// that run several stages in one loop; process() is this too. The previous output is kept
// flushed, as the next frame reads it. With a mix of exactly 1 (every filter of the engine)
// mix x sum is sum itself, so the output is sum + (1 - mix) x x and the next frame's flushed
// history is flush(sum), which equals flush(output) (the added term is a signed zero): the
// multiplication leaves the recurrence.
struct BiquadRun {
    float b0, b1, b2, a1, a2, mix, dry;
    float x1, x2;
    float y1;     // flushed previous output
    float y2;     // the one before, flushed
    float y1Out;  // previous output as written
    bool unitMix;
};

inline BiquadRun startRun(const Biquad& f) {
    return {f.b0, f.b1, f.b2,         f.a1, f.a2, f.mix, 1.0f - f.mix, flushFilter(f.x1), f.x2, flushFilter(f.y1),
            f.y2, f.y1, f.mix == 1.0f};
}

inline float step(BiquadRun& r, float in) {
    const float x = flushFilter(in);
    const float sum = r.b1 * r.x1 + r.b0 * x + r.b2 * r.x2 - r.a1 * r.y1 - r.a2 * r.y2;
    float y, next;
    if (r.unitMix) {
        y = sum + r.dry * x;
        next = flushFilter(sum);
    } else {
        y = r.mix * sum + r.dry * x;
        next = flushFilter(y);
    }
    r.x2 = r.x1;
    r.x1 = x;
    r.y2 = r.y1;
    r.y1 = next;
    r.y1Out = y;
    return y;
}

inline void finishRun(const BiquadRun& r, Biquad& f) {
    f.x1 = r.x1;
    f.x2 = r.x2;
    f.y1 = r.y1Out;
    f.y2 = r.y2;
}

}  // namespace fennomar
