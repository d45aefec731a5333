// Biquad design: the cookbook high-pass, low-pass and band-pass sections in the precisions
// the engine fixes. Runs inside program or parameter application, never during processing.
#include <cmath>
#include <cstring>

#include "tone/biquad.h"
#include "tone/numeric.h"

namespace fennomar {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kHalfLn2 = 0.3465736f;  // ln(2)/2: octaves to the cookbook's bandwidth term

// The coefficients are usable when all are finite and the poles lie inside the unit circle.
// For the three types a0 = 1 + alpha and a2 = (1 - alpha) / (1 + alpha), so |a2| < 1 holds
// exactly when alpha > 0, which also keeps |a1| below 1 + a2.
bool isStable(const float c[5]) {
    for (int i = 0; i < 5; ++i)
        if (!std::isfinite(c[i])) return false;
    return std::fabs(c[4]) < 1.0f;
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
        // At or above half the rate the cookbook section has poles outside the unit circle;
        // such a corner is taken as 0.49 of the rate, the low-pass's own upper limit.
        if (!(filter.frequency < 0.5f * r)) filter.frequency = 0.49f * r;
        const float w0 = static_cast<float>(static_cast<double>(filter.frequency) * kTwoPi / static_cast<double>(r));
        const float sw = std::sin(w0);
        const float cw = std::cos(w0);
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
        const float w0 = static_cast<float>(static_cast<double>(filter.frequency) * kTwoPi / static_cast<double>(r));
        const float sw = std::sin(w0);
        const float cw = std::cos(w0);
        const float alpha = sw / (2.0f * filter.q);
        b0 = (1.0f - cw) * 0.5f;
        b1 = 1.0f - cw;
        b2 = (1.0f - cw) * 0.5f;
        a0 = 1.0f + alpha;
        a1 = static_cast<float>(-2.0 * std::cos(static_cast<double>(w0)));
        a2 = 1.0f - alpha;
        break;
    }
    case BandPass: {
        if (!(filter.frequency < 0.5f * r)) filter.frequency = 0.49f * r;
        const float w0 = static_cast<float>(static_cast<double>(filter.frequency) * kTwoPi / static_cast<double>(r));
        const float s1 = std::sin(w0);
        const float cw = std::cos(w0);
        float alpha = 0.0f;
        if (s1 != 0.0f) alpha = std::sinh(filter.q * kHalfLn2 * w0 / s1) * s1;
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
        for (float& x : c) x = flushTiny(x);
    }
    if (a0 == 0.0f || !isStable(c)) {
        // Only reachable at the edges of float arithmetic (a corner a hair below half the
        // rate, a band so narrow that sinh overflows): the section then passes its input.
        c[0] = 1.0f;
        c[1] = c[2] = c[3] = c[4] = 0.0f;
    }
    filter.b0 = c[0];
    filter.b1 = c[1];
    filter.b2 = c[2];
    filter.a1 = c[3];
    filter.a2 = c[4];
}

}  // namespace fennomar
