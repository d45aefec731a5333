// Sample-rate setup: key periods and phase steps, the wave, sine and fade tables, rate 0,
// every host rate from 8 kHz to 384 kHz, and the stage curve of sounding envelopes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instrument_fixture.h"
#include "dsp/numeric.h"

using namespace fennomar;

namespace {

// Builds an instrument at one sample rate, changes the rate through the fixture and reads the
// engine's state back, so the tests see what each change rebuilt, kept or zeroed. A usable rate
// sizes the wave and sine tables at a hundredth of a second and the fade table at a twentieth; the
// key steps, filters and scanner line follow from the same rate. Lengths say how much is in use
// and capacities how much is allocated, which is why the two part at rate 0.
bool allFinite(const float* table, int32_t n) {
    // A missing table counts as a failure, so a null pointer cannot pass as finite.
    if (table == nullptr) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(table[i])) return false;
    return true;
}

// Periods are whole samples, so a key's step is the table length over a rounded period: 44100 /
// 440 = 100.2 becomes 100, and 44100 / 12543.9 = 3.52 becomes 4, which leaves the top key clearly
// flat.
TEST(SampleRateSetup, TableLengthsAndKeyPeriods) {
    struct Case {
        float rate;
        int32_t n, f;
        int32_t period69, period127, period0;
    };
    const Case cases[] = {
        {44100.0f, 441, 2205, 100, 4, 5394},
        {48000.0f, 480, 2400, 109, 4, 5871},
        {96000.0f, 960, 4800, 218, 8, 11742},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        TestInstrument t(c.rate);
        ToneEngine& e = t.engine();
        EXPECT_EQ(e.tableLength, c.n);
        EXPECT_EQ(e.fadeLength, c.f);
        EXPECT_EQ(e.waveCapacity, c.n);
        EXPECT_EQ(e.fadeCapacity, c.f);
        EXPECT_EQ(e.sampleRate, c.rate);
        // Left untruncated: the exact comparisons below hold only if this takes the same float
        // steps as the engine.
        const float b = c.rate * 0.01f;
        EXPECT_EQ(e.phaseStep[69], b / static_cast<float>(c.period69));
        EXPECT_EQ(e.phaseStep[127], b / static_cast<float>(c.period127));
        EXPECT_EQ(e.phaseStep[0], b / static_cast<float>(c.period0));
        for (const Voice& v : e.voices) EXPECT_EQ(v.microsPerSample, 1000000.0f / c.rate);
        EXPECT_EQ(e.sineTable[0], 0.0f);
        EXPECT_EQ(e.fadeTable[0], 0.0f);
        const double last = (1.0 - std::cos(3.141592653589793 * (c.f - 1) / c.f)) / 2.0;
        EXPECT_NEAR(e.fadeTable[c.f - 1], last, 1e-6);
        // The last entry is about 5e-7 below 1 at 44.1 kHz, which the 1e-6 tolerance above would
        // not tell from 1.
        EXPECT_LT(e.fadeTable[c.f - 1], 1.0f);
        for (int32_t i = 0; i < c.n; i += 37) EXPECT_NEAR(e.sineTable[i], std::sin(6.283185307179586 * i / c.n), 2e-6);
    }
    // Key 69 at 44.1 kHz: 100 samples per period, 4.41 entries per sample (441 Hz).
    TestInstrument t(44100.0f);
    EXPECT_FLOAT_EQ(t.engine().phaseStep[69], 4.41f);
    EXPECT_FLOAT_EQ(noteFrequency[69], 440.0f);
}

TEST(SampleRateSetup, RateZeroKeepsTablesButEmptiesLengths) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    float* const waveA = e.waveA;
    float* const fade = e.fadeTable;
    // Saved before the change: 1000000 / 0 would be infinite, so the last usable value has to
    // stay.
    const float micros = e.voices[0].microsPerSample;
    const float hpB0 = e.highPass.b0;
    t.setRate(0.0f);
    EXPECT_EQ(e.waveA, waveA);
    EXPECT_EQ(e.fadeTable, fade);
    EXPECT_EQ(e.waveCapacity, 441);
    EXPECT_EQ(e.fadeCapacity, 2205);
    EXPECT_EQ(e.tableLength, 0);
    EXPECT_EQ(e.fadeLength, 0);
    EXPECT_EQ(e.voices[0].microsPerSample, micros);
    EXPECT_EQ(e.highPass.b0, hpB0);  // not redesigned
    EXPECT_EQ(e.scanner.preparedRate, 0.0f);
    // The reciprocal of a zero length would be infinite, so it is held at 0.
    EXPECT_EQ(e.levelDelay.inverseLength, 0.0f);
}

TEST(SampleRateSetup, UnusableRatesBehaveAsZero) {
    // 3.0e38f is finite, but a hundredth of it is far beyond int32_t, so a finiteness test alone
    // would let it through.
    const float rates[] = {-44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3.0e38f};
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        TestInstrument t(44100.0f);
        t.setRate(rate);
        ToneEngine& e = t.engine();
        EXPECT_EQ(e.sampleRate, 0.0f);
        EXPECT_EQ(e.tableLength, 0);
        EXPECT_EQ(e.fadeLength, 0);
        EXPECT_EQ(e.waveCapacity, 441);
        for (float step : e.phaseStep) EXPECT_EQ(step, 0.0f);
        EXPECT_EQ(e.scanner.preparedRate, 0.0f);
    }
}

// Every rate a host may set, in a row on one instance, then 0 and back.
TEST(SampleRateSetup, HostRatesFrom8kTo384k) {
    const float rates[] = {8000.0f,  11025.0f,  16000.0f,  22050.0f,  32000.0f,  44100.0f, 48000.0f, 88200.0f,
                           96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f, 0.0f,     22050.0f, 44100.0f};
    TestInstrument t;
    for (int k = 0; k < kBankSize; ++k) {
        // This only moves the pointer; the settings are applied by the setRate call that follows.
        t.engine().program = &t.engine().bank[k];
        for (float rate : rates) {
            SCOPED_TRACE(testing::Message() << "program " << k << " rate " << rate);
            t.setRate(rate);
            ToneEngine& e = t.engine();
            const int32_t n = truncToInt(rate * 0.01f);
            EXPECT_EQ(e.tableLength, n);
            EXPECT_EQ(e.fadeLength, truncToInt(rate * 0.05f));
            // At rate 0 the buffers keep the capacity of the rate before, so the checks below do
            // not apply.
            if (n == 0) continue;
            // Equality also covers shrinking: after 384 kHz and 0, the step to 22050 must bring
            // 3840 entries down to 220.
            EXPECT_EQ(e.waveCapacity, n);
            EXPECT_TRUE(allFinite(e.waveA, n));
            EXPECT_TRUE(allFinite(e.waveB, n));
            EXPECT_TRUE(allFinite(e.sineTable, n));
            EXPECT_TRUE(allFinite(e.fadeTable, e.fadeLength));
            for (const Biquad* f : {&e.highPass, &e.lowPass, &e.bandPass}) {
                EXPECT_TRUE(std::isfinite(f->b0) && std::isfinite(f->b1) && std::isfinite(f->b2) &&
                            std::isfinite(f->a1));
                // The size of a2 is the product of the pole radii, so a stable filter needs it
                // below 1. NaN fails the comparison too.
                EXPECT_LT(std::fabs(f->a2), 1.0f);
            }
            // A program can leave the scanner inactive, and then its line is not set up for this
            // rate.
            if (e.scanner.preparedRate != 0.0f) {
                EXPECT_EQ(e.scanner.lineCapacity, truncToInt(rate * 0.2f));
                EXPECT_LE(e.scanner.lineLength, e.scanner.lineCapacity);
            }
        }
    }
}

TEST(SampleRateSetup, SoundingEnvelopesFollowTheNewFadeTable) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    // Puts every envelope in the state of a running fade, holding its own pointer to the table
    // that the rate change replaces.
    for (Voice& v : e.voices)
        for (int s = 0; s < kEnvelopesPerVoice; ++s) {
            v.stages[s].curve = e.fadeTable;
            v.stages[s].curveLength = e.fadeLength;
        }
    t.setRate(96000.0f);
    for (const Voice& v : e.voices)
        for (int s = 0; s < kEnvelopesPerVoice; ++s) {
            EXPECT_EQ(v.stages[s].curve, e.fadeTable);
            EXPECT_EQ(v.stages[s].curveLength, 4800);
            EXPECT_EQ(v.stages[s].curve[4799], e.fadeTable[4799]);  // readable: not released
        }
    // Rate 0 keeps the table, so the curves stay valid as they are.
    t.setRate(0.0f);
    // The curve length stays at 4800 although the engine's own fadeLength is 0 at this rate.
    EXPECT_EQ(e.voices[3].stages[1].curve, e.fadeTable);
    EXPECT_EQ(e.voices[3].stages[1].curveLength, 4800);
}

TEST(SampleRateSetup, SameRateAgainRebuildsAndKeepsTheScannerLine) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    const float* line = e.scanner.line;
    // Marks the line, so that a cleared or newly allocated one would show. The fixture's program
    // must have the scanner active for this entry to exist.
    e.scanner.line[5] = 0.25f;
    e.highPass.frequency = 1234.0f;
    t.setRate(44100.0f);
    EXPECT_EQ(e.scanner.line, line);
    EXPECT_EQ(e.scanner.line[5], 0.25f);
    EXPECT_EQ(e.highPass.frequency, t.program().hpfFreq);  // program re-applied
}

}  // namespace
