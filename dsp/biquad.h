// One second-order filter section: its design fields and its processing state, with the
// design and the processing side by side.
#pragma once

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

// Filters count samples of buffer in place. Audio thread.
void process(Biquad& filter, float* buffer, int32_t count);

}  // namespace fennomar
