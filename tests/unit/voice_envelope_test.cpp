// Envelope setup and evaluation: worked shapes, release, degenerate durations and fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/math.h"
#include "voice/envelope.h"

using namespace fennomar;

namespace {

constexpr float kRate = 44100.0f;

// One voice with its own envelope storage and the raised-cosine curve of F entries.
struct EnvelopeVoice {
    explicit EnvelopeVoice(int32_t curveEntries = 2205) : curve(static_cast<size_t>(curveEntries)) {
        const float s = static_cast<float>(3.141592653589793 / curveEntries);
        for (int32_t k = 0; k < curveEntries; ++k)
            curve[static_cast<size_t>(k)] =
                (sine(static_cast<float>(static_cast<double>(static_cast<float>(k) * s) - 1.5707963267948966)) + 1.0f) *
                0.5f;
        voice.microsPerSample = 1000000.0f / kRate;
    }
    void start(const EnvelopeSpec& source, int8_t key = 38) {
        ASSERT_EQ(setupEnvelope(voice, 0, source, curve.data(), static_cast<int32_t>(curve.size())), 0);
        voice.key = key;
        voice.state = Held;
        voice.sampleCount = 0;
    }
    float at(int32_t sampleCount) {
        voice.sampleCount = sampleCount;
        return envelopeLevel(voice, 0);
    }
    void release() {
        voice.state = Released;
        voice.sampleCount = 0;
    }
    std::vector<float> curve;
    Voice voice = {};
    EnvelopeStages* stages = voice.stages;
    float* held = voice.heldLevels;
};

// The amplitude envelope of "A.Guitar 1": levels 30, 100, 26, 2, 0 %; 2, 50, 200, 7000, 30 ms.
const EnvelopeSpec kGuitar = {38, 9, 30, 100, 26, 2, 0, 0, 2, 50, 200, 7000, 30};

// Samples at 44.1 kHz: one sample is 22.675737 microseconds.
int32_t samplesAfter(double microseconds) { return static_cast<int32_t>(microseconds / (1e6 / kRate)) + 1; }

}  // namespace

TEST(Envelope, GuitarAmplitudeShapeAtKeyCentre) {
    EnvelopeVoice v;
    v.start(kGuitar);
    const float L1 = 1.0f, L2 = 26 * 0.01f, L3 = 2 * 0.01f;
    struct Case {
        const char* where;
        int32_t sampleCount;
        float level;
        float tolerance;
    };
    const Case cases[] = {
        {"note-on: start level", 0, 0.29999998f, 0.0f},
        {"attack midway: raised cosine", 44, 0.3f + 0.7f * 0.49822f, 2e-5f},
        {"hold after 2 ms: exactly the peak", samplesAfter(2000), L1, 0.0f},
        {"end of hold", samplesAfter(52000) - 1, L1, 0.0f},
        {"last curve entry of the decay sits on its target", samplesAfter(252000) - 1, (L2 - L1) * 1.0f + L1, 0.0f},
        {"250 ms later: 0.26", samplesAfter(252000), L2, 2e-6f},
        {"sustain segment midway", samplesAfter(3752000), (L3 + L2) * 0.5f, 2e-5f},
        {"sustained after 7.25 s: exactly 0.02", samplesAfter(7252000), L3, 0.0f},
        {"still sustained much later", 44100 * 600, L3, 0.0f},
    };
    for (const Case& c : cases) {
        const float level = v.at(c.sampleCount);
        if (c.tolerance == 0.0f)
            EXPECT_EQ(level, c.level) << c.where;
        else
            EXPECT_NEAR(level, c.level, c.tolerance) << c.where;
        EXPECT_EQ(v.held[0], level) << c.where;
    }
}

TEST(Envelope, KeyTrackingScalesTime) {
    // keyTracking 9 around key 38: key 127 runs 1.9 times faster, key 0 ten times slower.
    EnvelopeVoice high, low, minus;
    high.start(kGuitar, 127);
    EXPECT_FLOAT_EQ(high.stages[0].slopeAbove, 0.9f / 89.0f);
    EXPECT_EQ(high.at(samplesAfter(2000 / 1.9)), 1.0f);  // in the hold already
    low.start(kGuitar, 1);
    EXPECT_LT(low.at(samplesAfter(2000 * 7)), 1.0f);  // factor 1 - 37 * 0.9/38 = 0.124: still rising
    EXPECT_EQ(low.at(samplesAfter(2000 * 9)), 1.0f);
    EnvelopeSpec m128 = kGuitar;
    m128.keyTracking = -128;
    minus.start(m128, 60);
    EXPECT_FLOAT_EQ(minus.stages[0].slopeAbove, -10.0f / 89.0f);  // read as -100
    EXPECT_FLOAT_EQ(minus.stages[0].slopeBelow, -10.0f / 38.0f);
}

TEST(Envelope, ReleaseIsAStraightLineFromTheHeldLevel) {
    EnvelopeVoice v;
    v.start(kGuitar);
    const float held = v.at(samplesAfter(500000));  // in the sustain segment
    v.release();
    EXPECT_EQ(v.at(0), held);
    EXPECT_NEAR(v.at(samplesAfter(15000)), held * 0.5f, 1e-3f);
    EXPECT_GT(v.at(samplesAfter(30000) - 2), 0.0f);
    EXPECT_EQ(v.at(samplesAfter(30000)), 0.0f);  // silence once the release time has passed
    EXPECT_EQ(v.held[0], held);                  // the release does not touch the held level

    // Released during the attack: from the level reached, not from the peak.
    EnvelopeVoice early;
    early.start(kGuitar);
    const float partway = early.at(40);
    ASSERT_LT(partway, 0.9f);
    early.release();
    EXPECT_EQ(early.at(0), partway);

    // A release time of 0 silences at the first released sample.
    EnvelopeSpec instant = kGuitar;
    instant.releaseMs = 0;
    EnvelopeVoice zero;
    zero.start(instant);
    zero.at(100);
    zero.release();
    EXPECT_EQ(zero.at(0), 0.0f);
}

TEST(Envelope, DegenerateTimesStayWithinTheirLevels) {
    struct Case {
        const char* what;
        EnvelopeSpec source;
        int8_t key;
    };
    const Case cases[] = {
        {"negative hold and decay (velocity scaling)", {38, 9, 30, 100, 26, 2, 0, 0, 2, -60, -250, 7000, 30}, 38},
        {"negative attack", {38, 9, 30, 100, 26, 2, 0, 0, -5, 50, 200, 7000, 30}, 38},
        {"microseconds beyond 32 bits", {38, 9, 30, 100, 26, 2, 0, 0, 2, 3000000, 2147483, 2000000000, 30}, 38},
        {"negative time factor (|keyTracking| > 10)", {100, 100, 30, 100, 26, 2, 0, 0, 2, 50, 200, 7000, 30}, 1},
        {"zero durations", {38, 9, 30, 100, 26, 2, 0, 0, 0, 0, 0, 0, 0}, 38},
    };
    for (const Case& c : cases) {
        EnvelopeVoice v;
        v.start(c.source, c.key);
        // Every held level lies between the lowest and highest of L0..L3.
        for (int32_t n = 0; n < 44100 * 12; n += 37) {
            const float level = v.at(n);
            ASSERT_GE(level, 0.02f - 1e-6f) << c.what << " at " << n;
            ASSERT_LE(level, 1.0f + 1e-6f) << c.what << " at " << n;
        }
        v.release();
        for (int32_t n = 0; n < 44100; n += 13) {
            const float level = v.at(n);
            ASSERT_TRUE(level >= -1e-6f && level <= 1.0f + 1e-6f) << c.what << " released at " << n;
        }
    }
    // The negative time factor holds the attack's start and ends its release at once.
    EnvelopeVoice backwards;
    backwards.start(cases[3].source, 1);
    EXPECT_EQ(backwards.at(44100), 0.29999998f);
    backwards.release();
    EXPECT_EQ(backwards.at(10), 0.0f);

    // Attack of 0 ms lasts only the first sample.
    EnvelopeVoice instant;
    instant.start(cases[4].source);
    EXPECT_EQ(instant.at(0), 0.29999998f);
    EXPECT_EQ(instant.at(1), 0.02f);  // all segments of zero length: sustained
}

TEST(Envelope, CurveBoundsAndBadIndices) {
    // Without a curve the fraction itself shapes the segment.
    EnvelopeVoice v(2205);
    ASSERT_EQ(setupEnvelope(v.voice, 0, kGuitar, nullptr, 2205), 0);
    v.voice.key = 38;
    v.voice.state = Held;
    EXPECT_EQ(v.stages[0].curveLength, 0);
    const float mid = v.at(44);  // f = 0.49886621
    EXPECT_NEAR(mid, 0.3f + 0.7f * 0.49886621f, 1e-6f);

    // A curve of one entry: every segment sits on its target after its first sample.
    EnvelopeVoice one(1);
    one.start(kGuitar);
    EXPECT_EQ(one.at(1), 1.0f);

    // Envelope indices outside 0..kEnvelopesPerVoice - 1.
    EXPECT_EQ(setupEnvelope(v.voice, 3, kGuitar, nullptr, 0), 1);
    EXPECT_EQ(setupEnvelope(v.voice, -1, kGuitar, nullptr, 0), 1);
    EXPECT_EQ(envelopeLevel(v.voice, 3), 0.0f);

    // After 2^31 samples the counter is negative: every level reads 0.
    EXPECT_EQ(v.at(-5), 0.0f);

    // A free voice keeps its last level.
    v.at(100);
    const float last = v.voice.levels[0];
    v.voice.state = Free;
    EXPECT_EQ(v.at(5000), last);
}
