// One second-order filter section: its design fields and its processing state, with the
// design and the processing side by side.
#pragma once

#include <cstdint>

#include "dsp/guards.h"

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
    float q;                   // Q; for BandPass the bandwidth in octaves
    // The wet share: every filter's whole output is wet, which is what step() computes.
    static constexpr float mix = 1.0f;
};

// The state of a newly built filter: histories 0, q 1, coefficients 0.
void initBiquad(Biquad& filter);

// Recomputes the five coefficients for rate r (Hz); writes the frequency and q limits back
// into the filter. A design whose float coefficients put a pole on or outside the unit circle
// passes its input instead. Leaves the histories alone. Does nothing for a rate of 0.
void design(Biquad& filter, float sampleRate);

// Whether the float coefficients a1, a2 of 1 + a1 z^-1 + a2 z^-2 put both poles strictly
// inside the unit circle, decided exactly: |a2| < 1 and |a1| < 1 + a2.
bool polesInside(float a1, float a2);

// The design fields of filter (type, frequency, q and the coefficients) with zero histories:
// the copy a writer designs outside the engine exclusion. Reads only fields that the audio
// thread does not write.
Biquad designCopy(const Biquad& filter);

// Makes the design of designed current in filter (coefficients, frequency and q); the
// histories stay. Under the engine exclusion: a copy of 29 bytes. The frequency is written as
// a shared field, since the parameter read-back takes it without the exclusion.
void commitDesign(Biquad& filter, const Biquad& designed);

// Filters count samples of buffer in place, frame by frame with every flush (audio thread);
// the fused chain runs the filters itself.
void process(Biquad& filter, float* buffer, int32_t count);

// first, then second, over count samples of buffer in place: the same as the two process()
// calls, with both filters in one loop.
void processCascade(Biquad& first, Biquad& second, float* buffer, int32_t count);

// A filter followed frame by frame through a sub-block of at least one frame, for renderers
// that run several stages in one loop; process() is this too. The previous output is kept
// flushed, as the next frame reads it. With the whole output wet the output is the sum plus a
// dry share of 0 x x (a signed zero), and the next frame's flushed history is flush(sum),
// which equals flush(output).
struct BiquadRun {
    float b0, b1, b2, a1, a2;
    float x1, x2;
    float y1;     // flushed previous output
    float y2;     // the one before, flushed
    float y1Out;  // previous output as written
};

inline BiquadRun startRun(const Biquad& f) {
    return {f.b0, f.b1, f.b2, f.a1, f.a2, flushTiny(f.x1), f.x2, flushTiny(f.y1), f.y2, f.y1};
}

inline float step(BiquadRun& r, float in) {
    const float x = flushTiny(in);
    const float sum = r.b1 * r.x1 + r.b0 * x + r.b2 * r.x2 - r.a1 * r.y1 - r.a2 * r.y2;
    const float y = sum + 0.0f * x;
    r.x2 = r.x1;
    r.x1 = x;
    r.y2 = r.y1;
    r.y1 = flushTiny(sum);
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
