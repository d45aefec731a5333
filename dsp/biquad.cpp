// One second-order section: the cookbook high-pass, low-pass and band-pass design in the
// precisions the engine fixes (program or parameter application, never during processing),
// and the processing of a sub-block (audio thread).
#include "dsp/biquad.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "dsp/guards.h"
#include "dsp/math.h"
#include "dsp/numeric.h"
#include "dsp/shared_field.h"

namespace fennomar {

namespace {

constexpr float kHalfLn2 = 0.3465736f;  // ln(2)/2: octaves to the cookbook's bandwidth term

// The design's angle: float(double(frequency) x 2 pi / double(rate)).
inline float cornerAngle(float frequency, float rate) {
    return static_cast<float>(static_cast<double>(frequency) * kTwoPi / static_cast<double>(rate));
}

}  // namespace

bool polesInside(float a1, float a2) {
    // In double from the floats: for |a1| from 0.5 to 2 the difference |a1| - 1 is exact, and
    // below 0.5 it is within 2^-54 of the true one while a2 (which then decides only when
    // below -0.5, a multiple of 2^-24 there) lies at least 2^-48 away from it, so that the
    // rounding never crosses a2. Strict comparisons: a pole on the circle is not inside it.
    // NaN fails both.
    return std::fabs(a2) < 1.0f && std::fabs(static_cast<double>(a1)) - 1.0 < static_cast<double>(a2);
}

void initBiquad(Biquad& filter) {
    std::memset(&filter, 0, sizeof filter);
    filter.q = 1.0f;
}

void design(Biquad& filter, float sampleRate) {
    const float r = sampleRate;
    // A rate of 0 (or one that no host can set: negative, infinite, NaN) changes nothing.
    if (!(r > 0.0f) || !std::isfinite(r)) return;
    // Q 0 or NaN gives 0.707; so do the values that would make the section unstable or
    // undefined (negative or infinite Q).
    if (!(filter.q > 0.0f) || !std::isfinite(filter.q)) filter.q = 0.707f;
    if (!(filter.frequency >= 0.5f)) filter.frequency = 0.5f;

    float b0, b1, b2, a0, a1, a2;
    switch (filter.type) {
    case HighPass: {
        if (filter.frequency < 10.0f) filter.frequency = 10.0f;
        float w0 = cornerAngle(filter.frequency, r);
        float sw = sine(w0);
        // Where sin(w0) is not positive (a corner from half the rate up to the rate, and the
        // same band above each further multiple of the rate) alpha is not positive and the
        // section's poles lie on or outside the unit circle; such a corner is taken as 0.49
        // of the rate, the low-pass's own upper limit. Above the rate, where sin(w0) is
        // positive again, the section is stable and is kept as designed.
        if (!(sw > 0.0f)) {
            filter.frequency = 0.49f * r;
            w0 = cornerAngle(filter.frequency, r);
            sw = sine(w0);
        }
        const float cw = cosine(w0);
        const float alpha = sw / (2.0f * filter.q);
        b0 = (1.0f + cw) * 0.5f;
        b1 = -(1.0f + cw);
        b2 = (1.0f + cw) * 0.5f;
        a0 = 1.0f + alpha;
        a1 = -2.0f * cw;
        a2 = 1.0f - alpha;
        break;
    }
    case LowPass: {
        if (filter.frequency < 100.0f) filter.frequency = 100.0f;
        if (filter.frequency > 0.49f * r) filter.frequency = 0.49f * r;
        const float w0 = cornerAngle(filter.frequency, r);
        const float sw = sine(w0);
        const float cw = cosine(w0);
        const float alpha = sw / (2.0f * filter.q);
        b0 = (1.0f - cw) * 0.5f;
        b1 = 1.0f - cw;
        b2 = (1.0f - cw) * 0.5f;
        a0 = 1.0f + alpha;
        a1 = static_cast<float>(-2.0 * cosineWide(w0));
        a2 = 1.0f - alpha;
        break;
    }
    case BandPass: {
        // alpha is positive for every centre that is not a multiple of half the rate, so the
        // section is stable in exact arithmetic also between half the rate and the rate and
        // above it. Close to those multiples sinh overflows or alpha grows so large that a2
        // rounds to -1, and at very low centres the rounded poles can land on or just outside
        // the circle: the check after normalisation catches those designs.
        const float w0 = cornerAngle(filter.frequency, r);
        const float s1 = sine(w0);
        const float cw = cosine(w0);
        float alpha = 0.0f;
        if (s1 != 0.0f) alpha = hyperbolicSine(filter.q * kHalfLn2 * w0 / s1) * s1;
        b0 = alpha;
        b1 = 0.0f;
        b2 = -alpha;
        a0 = 1.0f + alpha;
        a1 = -2.0f * cw;
        a2 = 1.0f - alpha;
        break;
    }
    default: return;  // no other type is used; its coefficients stay as they are
    }

    float c[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool finite = a0 != 0.0f;
    if (finite) {
        const float t = 1.0f / a0;
        c[0] = t * b0;
        c[1] = t * b1;
        c[2] = t * b2;
        c[3] = t * a1;
        c[4] = t * a2;
        // Checked before the flush, which would turn the NaN of an overflow into 0.
        for (float x : c) finite = finite && std::isfinite(x);
    }
    if (finite)
        for (float& x : c) x = flushTiny(x);
    // The stability test on the coefficients as the processing uses them. A section whose
    // poles lie on or outside the unit circle passes its input: where sinh overflows or alpha
    // grows so large that a2 rounds to -1 (a band-pass centre close to a multiple of half the
    // rate), a high-pass corner a hair below half the rate or a hair above the rate, and very
    // low band-pass centres and high-pass corners at high rates, where the cosine rounds to
    // within a few units of 1 and the rounded poles land on or just outside the circle next to
    // z = 1. Passing the input is also where the band-pass tends as its alpha grows without
    // bound.
    if (!finite || !polesInside(c[3], c[4])) {
        c[0] = 1.0f;
        c[1] = c[2] = c[3] = c[4] = 0.0f;
    }
    filter.b0 = c[0];
    filter.b1 = c[1];
    filter.b2 = c[2];
    filter.a1 = c[3];
    filter.a2 = c[4];
}

Biquad designCopy(const Biquad& filter) {
    Biquad copy;
    initBiquad(copy);
    copy.b0 = filter.b0;
    copy.b1 = filter.b1;
    copy.b2 = filter.b2;
    copy.a1 = filter.a1;
    copy.a2 = filter.a2;
    copy.type = filter.type;
    copy.frequency = filter.frequency;
    copy.q = filter.q;
    return copy;
}

void commitDesign(Biquad& filter, const Biquad& designed) {
    filter.b0 = designed.b0;
    filter.b1 = designed.b1;
    filter.b2 = designed.b2;
    filter.a1 = designed.a1;
    filter.a2 = designed.a2;
    filter.type = designed.type;
    writeShared(filter.frequency, designed.frequency);
    filter.q = designed.q;
}

void process(Biquad& filter, float* buffer, int32_t count) {
    if (count <= 0) return;
    BiquadRun run = startRun(filter);
    for (int32_t n = 0; n < count; ++n) buffer[n] = step(run, buffer[n]);
    finishRun(run, filter);
}

void processCascade(Biquad& first, Biquad& second, float* buffer, int32_t count) {
    if (count <= 0) return;
    BiquadRun f = startRun(first), g = startRun(second);
    for (int32_t n = 0; n < count; ++n) buffer[n] = step(g, step(f, buffer[n]));
    finishRun(f, first);
    finishRun(g, second);
}

}  // namespace fennomar
