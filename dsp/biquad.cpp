// One second-order section: the cookbook high-pass, low-pass and band-pass design in the
// precisions the engine fixes (program or parameter application, never during processing),
// and the processing of a sub-block (audio thread).
#include "dsp/biquad.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "dsp/math.h"
#include "dsp/numeric.h"
#include "dsp/shared_field.h"

namespace fennomar {

namespace {

constexpr float kHalfLn2 = 0.3465736f;  // ln(2)/2: octaves to the cookbook's bandwidth term

// The coefficients are usable when all are finite and the poles lie inside the unit circle.
// For the three types a0 = 1 + alpha and a2 = (1 - alpha) / (1 + alpha), so |a2| < 1 holds
// exactly when alpha > 0, which in exact arithmetic also keeps |a1| below 1 + a2.
bool isStable(const float c[5]) {
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(c[i])) return false;
    return std::fabs(c[4]) < 1.0f;
}

// The second half of the stability test, |a1| < 1 + a2. Rounding can break it where the
// cosine rounds to +-1: a corner that lies very close to a multiple of the rate, or a very
// low corner at a high rate. Only designs at or above half the rate are held to it; below,
// every design is kept as computed.
bool polesInside(const float c[5]) { return std::fabs(c[3]) < 1.0f + c[4]; }

// The design's angle: float(double(frequency) x 2 pi / double(rate)).
inline float cornerAngle(float frequency, float rate) {
    return static_cast<float>(static_cast<double>(frequency) * kTwoPi / static_cast<double>(rate));
}

}  // namespace

void initBiquad(Biquad& filter) {
    std::memset(&filter, 0, sizeof filter);
    filter.mix = 1.0f;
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
    if (!(filter.mix > 0.0f) || filter.mix >= 1.0f) filter.mix = 1.0f;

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
        // section is stable also between half the rate and the rate and above it. Only close
        // to those multiples does sinh overflow or alpha grow so large that a2 rounds to -1;
        // the check after normalisation catches exactly those designs.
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
    if (a0 != 0.0f) {
        const float t = 1.0f / a0;
        c[0] = t * b0;
        c[1] = t * b1;
        c[2] = t * b2;
        c[3] = t * a1;
        c[4] = t * a2;
    }
    // The check comes before the flush, which would turn the NaN of an overflow into 0.
    const bool aboveHalfRate = !(filter.frequency < 0.5f * r);
    if (a0 != 0.0f && isStable(c) && (!aboveHalfRate || polesInside(c))) {
        for (float& x : c) x = flushTiny(x);
    } else {
        // Only reachable at the edges of float arithmetic (a high-pass corner a hair below
        // half the rate or a hair above the rate, a band-pass centre close to a multiple of
        // half the rate, where sinh overflows): the section then passes its input, which is
        // also where the band-pass tends as its alpha grows without bound.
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
    copy.mix = filter.mix;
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
    filter.mix = designed.mix;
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
