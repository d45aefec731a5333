// Scanner setup: line size, used length, taps and sweep, and the states that processing
// must be able to rely on whatever the settings; the run form of its processing.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/math.h"
#include "dsp/numeric.h"
#include "dsp/scanner.h"

using namespace fennomar;

namespace {

struct ScannerBox {
    ScannerBox() {
        initScanner(s);
        s.scanRate = 5.0f;
        s.baseDelay = 0.01f;
        s.depth = 0.5f;
        s.wetMix = 1.0f;
    }
    ~ScannerBox() { releaseScanner(s); }
    Scanner s;
};

std::vector<int32_t> taps(const Scanner& s) { return std::vector<int32_t>(s.taps, s.taps + kScannerTaps); }

// What processing relies on while the stage is active.
void expectUsable(const Scanner& s) {
    if (s.preparedRate == 0.0f) return;
    ASSERT_NE(s.line, nullptr);
    EXPECT_GE(s.lineLength, 1);
    EXPECT_LE(s.lineLength, s.lineCapacity);
    EXPECT_GE(s.writeIndex, 0);
    EXPECT_LT(s.writeIndex, s.lineLength);
    for (int32_t t : s.taps) {
        EXPECT_GE(t, 0);
        EXPECT_LT(t, s.lineLength);
    }
    EXPECT_GE(s.scanPhase, 0.0f);
    EXPECT_LT(s.scanPhase, s.scanPeriod);
    EXPECT_GE(s.scanIncrement, 0.0f);
    EXPECT_LT(s.scanIncrement, s.scanPeriod);
}

TEST(ScannerSetup, DefaultsAt44100) {
    ScannerBox b;
    prepare(b.s, 44100.0f);
    EXPECT_EQ(b.s.preparedRate, 44100.0f);
    EXPECT_EQ(b.s.lineCapacity, 8820);
    EXPECT_EQ(b.s.lineLength, 44);
    EXPECT_EQ(b.s.tapBase, 0);
    EXPECT_EQ(b.s.scanPeriod, 1.0f);
    EXPECT_EQ(b.s.scanIncrement, 5.0f / 44100.0f);
    const std::vector<int32_t> want = {0, 2, 5, 8, 11, 14, 17, 20, 20, 17, 14, 11, 8, 5, 2, 0};
    EXPECT_EQ(taps(b.s), want);
    for (int i = 0; i < 8820; ++i) ASSERT_EQ(b.s.line[i], 0.0f);
    expectUsable(b.s);
}

TEST(ScannerSetup, Settings) {
    struct Case {
        float rate, depth, scanRate, wetMix;
        float wantPrepared;
        int32_t wantLength;
        float wantWet;
    };
    const Case cases[] = {
        {44100, 0.5f, 10.2f, 1, 44100, 44, 1},   // bandMix -50, lfoRate 102
        {44100, 0.0f, 5, 1, 0, 0, 1},            // bandMix 0: inactive
        {44100, 1.28f, 5, 3.0f, 44100, 113, 1},  // the deepest program setting; wetMix limited
        {44100, 0.5f, 5, -2.0f, 44100, 44, -1},
        {44100, 150.0f, 5, 1, 44100, 8820, 1},  // d limited to 100: the whole line
        {22050, 0.01f, 5, 1, 22050, 1, 1},      // a span shorter than one frame is one frame
        {4.9f, 0.5f, 5, 1, 0, 0, 1},            // no line entry below 5 Hz: inactive
        {0, 0.5f, 5, 1, 0, 0, 1},
        {-44100, 0.5f, 5, 1, 0, 0, 1},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, 5, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " depth " << c.depth);
        ScannerBox b;
        b.s.depth = c.depth;
        b.s.scanRate = c.scanRate;
        b.s.wetMix = c.wetMix;
        prepare(b.s, c.rate);
        EXPECT_EQ(b.s.preparedRate, c.wantPrepared);
        if (c.wantPrepared == 0.0f) continue;
        EXPECT_EQ(b.s.lineLength, c.wantLength);
        EXPECT_EQ(b.s.wetMix, c.wantWet);
        EXPECT_EQ(b.s.scanIncrement, c.scanRate / c.rate);
        expectUsable(b.s);
    }
}

TEST(ScannerSetup, SameRateKeepsTheLineNewRateClearsIt) {
    ScannerBox b;
    b.s.depth = 1.28f;
    prepare(b.s, 44100.0f);
    b.s.line[3] = 0.5f;
    b.s.writeIndex = 100;
    b.s.scanPhase = 0.25f;
    const float* line = b.s.line;
    b.s.depth = 0.5f;
    prepare(b.s, 44100.0f);
    EXPECT_EQ(b.s.line, line);
    EXPECT_EQ(b.s.line[3], 0.5f);
    EXPECT_EQ(b.s.lineLength, 44);
    EXPECT_EQ(b.s.writeIndex, 0);     // beyond the new length: restarts
    EXPECT_EQ(b.s.scanPhase, 0.25f);  // the sweep goes on
    prepare(b.s, 48000.0f);
    EXPECT_EQ(b.s.lineCapacity, 9600);
    EXPECT_EQ(b.s.line[3], 0.0f);
    // Inactive, then prepared again: a fresh, cleared line.
    b.s.line[3] = 0.5f;
    b.s.depth = 0.0f;
    prepare(b.s, 48000.0f);
    EXPECT_EQ(b.s.preparedRate, 0.0f);
    b.s.depth = 0.5f;
    prepare(b.s, 48000.0f);
    EXPECT_EQ(b.s.preparedRate, 48000.0f);
    EXPECT_EQ(b.s.line[3], 0.0f);
}

// A negative lfoRate gives a negative sweep rate. prepare holds it as the equivalent forward
// step, so the processing's single wrap at the top keeps the phase in range, and the sweep
// still runs backwards through the taps.
TEST(ScannerSetup, NegativeSweepRateStaysInRange) {
    for (float scanRate : {-12.8f, -0.1f, -5.0f, 12.7f}) {
        for (float rate : {22050.0f, 44100.0f, 192000.0f}) {
            ScannerBox b;
            b.s.scanRate = scanRate;
            prepare(b.s, rate);
            expectUsable(b.s);
            double expected = 0.0;
            float phase = b.s.scanPhase;
            for (int i = 0; i < 200000; ++i) {
                phase += b.s.scanIncrement;
                if (phase >= b.s.scanPeriod) phase -= b.s.scanPeriod;
                ASSERT_GE(phase, 0.0f);
                ASSERT_LT(phase, 1.0f);
            }
            expected = std::fmod(200000.0 * scanRate / rate, 1.0);
            if (expected < 0) expected += 1.0;
            EXPECT_NEAR(phase, expected, 2e-2) << scanRate << " at " << rate;
        }
    }
    // A phase left out of range by earlier settings is brought back.
    ScannerBox b;
    b.s.scanPhase = -0.25f;
    prepare(b.s, 44100.0f);
    EXPECT_EQ(b.s.scanPhase, 0.75f);
}

TEST(ScannerSetup, ReleaseMakesItInactive) {
    ScannerBox b;
    prepare(b.s, 44100.0f);
    releaseScanner(b.s);
    EXPECT_EQ(b.s.line, nullptr);
    EXPECT_EQ(b.s.lineCapacity, 0);
    EXPECT_EQ(b.s.preparedRate, 0.0f);
}

TEST(ScannerSetup, EveryRateKeepsPositionsInsideTheLine) {
    for (float rate = 5.0f; rate < 400000.0f; rate *= 1.37f)
        for (float depth : {0.01f, 0.5f, 1.28f, 99.99f, 1000.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " " << depth);
            ScannerBox b;
            b.s.depth = depth;
            prepare(b.s, rate);
            ASSERT_NE(b.s.preparedRate, 0.0f);
            expectUsable(b.s);
        }
}

}  // namespace

// The run form of the scanner in which both taps sound on every frame (reads from a linear copy
// of the line) against step() frame by frame, on every form the processor has: lines shorter
// and longer than a run, every write position's wrap, runs of 1 to the longest.
TEST(ScannerRun, BothTapsRunMatchesStepByStep) {
    struct Case {
        float rate, depth;
        int32_t count;
    };
    const Case cases[] = {{44100.0f, 0.5f, 64},  {44100.0f, 0.02f, 64}, {48000.0f, 1.28f, 37},
                          {96000.0f, 0.9f, 256}, {22050.0f, 0.005f, 1}, {44100.0f, 2.5f, 200}};
    using Form = void (*)(ScannerRun&, float*, int32_t, const int32_t*, const float*, const float*);
    std::vector<Form> forms = {scanRunBothTapsBaseline, scanRunBothTaps};
    if (voicePathAvailable(VoicePath::Avx2)) forms.push_back(scanRunBothTapsAvx2);
    for (const Case& c : cases) {
        for (Form form : forms) {
            ScannerBox box;
            box.s.depth = c.depth;
            box.s.wetMix = 0.7f;
            prepare(box.s, c.rate);
            ASSERT_NE(box.s.preparedRate, 0.0f);
            ASSERT_LE(box.s.lineLength, kScannerLinearLine);
            uint32_t seed = 99u;
            auto random = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f;
            };
            for (int32_t i = 0; i < box.s.lineLength; ++i) box.s.line[i] = random();
            std::vector<float> plainLine(box.s.line, box.s.line + box.s.lineLength);
            ScannerRun fast = startRun(box.s), plain = fast;
            plain.line = plainLine.data();
            for (int run = 0; run < 2 * box.s.lineLength / c.count + 3; ++run) {
                std::vector<int32_t> tap(static_cast<size_t>(c.count));
                std::vector<float> weight(tap.size()), next(tap.size()), a(tap.size());
                for (size_t n = 0; n < tap.size(); ++n) {
                    tap[n] = static_cast<int32_t>((random() + 1.0f) * 7.49f);
                    weight[n] = random();
                    next[n] = random();
                    a[n] = random();
                }
                std::vector<float> b = a;
                form(fast, a.data(), c.count, tap.data(), weight.data(), next.data());
                for (size_t n = 0; n < tap.size(); ++n) b[n] = step(plain, b[n], tap[n], weight[n], next[n]);
                ASSERT_EQ(a, b) << "rate " << c.rate << " depth " << c.depth << " run " << run;
                ASSERT_EQ(fast.write, plain.write);
                ASSERT_EQ(std::vector<float>(box.s.line, box.s.line + box.s.lineLength), plainLine);
            }
        }
    }
}

// Every form of the sweep's weights against the baseline one, bit for bit: sweeps inside their
// period, at its top (tap 15 alone), and positions outside it (b beyond 0 .. 16, NaN).
TEST(ScannerRun, SweepWeightFormsMatchTheBaselineForm) {
    struct Case {
        float first, increment, odd;  // odd: put at every seventh frame
        int32_t count;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{0.0f, 0.0013f, 0.5f, 256},        {0.93f, 0.0007f, 0.93f, 64}, {0.999f, 1e-4f, 1.0f, 61},
                          {0.25f, 0.01f, -0.02f, 7},         {0.5f, 0.003f, 1.2f, 1},     {0.1f, 0.002f, nan, 130},
                          {0.9999999f, 0.0f, 0.9999999f, 33}};
    using Form = bool (*)(const float*, int32_t, int32_t*, float*, float*);
    std::vector<Form> forms = {sweepWeights};
    if (voicePathAvailable(VoicePath::Avx2)) forms.push_back(sweepWeightsAvx2);
    if (voicePathAvailable(VoicePath::Avx512)) forms.push_back(sweepWeightsAvx512);
    for (const Case& c : cases) {
        const size_t count = static_cast<size_t>(c.count);
        std::vector<float> phases(count);
        for (size_t n = 0; n < count; ++n)
            phases[n] = n % 7 == 3 ? c.odd : c.first + c.increment * static_cast<float>(n);
        std::vector<int32_t> tap(count);
        std::vector<float> weight(count), next(count);
        const bool both = sweepWeightsBaseline(phases.data(), c.count, tap.data(), weight.data(), next.data());
        for (Form form : forms) {
            std::vector<int32_t> formTap(count);
            std::vector<float> formWeight(count), formNext(count);
            EXPECT_EQ(form(phases.data(), c.count, formTap.data(), formWeight.data(), formNext.data()), both);
            EXPECT_EQ(formTap, tap) << "from " << c.first;
            EXPECT_EQ(std::memcmp(formWeight.data(), weight.data(), count * sizeof(float)), 0) << "from " << c.first;
            EXPECT_EQ(std::memcmp(formNext.data(), next.data(), count * sizeof(float)), 0) << "from " << c.first;
        }
    }
}

// Every form of the sweep's weights against the frame-by-frame formula (scalar cosine), bit for
// bit, for every float phase of two binades' worth of the sweep: those of [1/15, 2/15) give b in
// [1, 2), so f = b - m and m + 1 - b take every multiple of 2^-23 in 0 .. 1, which are all the
// arguments that taps 1 .. 14 feed; those of [1/32, 1/16) give b in [15/32, 15/16), where f = b
// is any float of its binades. Runs of 253 frames, so that every form also takes its tail.
TEST(ScannerRun, SweepWeightFormsMatchTheFrameByFrameFormulaOverEveryPhase) {
    using Form = bool (*)(const float*, int32_t, int32_t*, float*, float*);
    std::vector<Form> forms = {sweepWeightsBaseline};
    if (voicePathAvailable(VoicePath::Avx2)) forms.push_back(sweepWeightsAvx2);
    if (voicePathAvailable(VoicePath::Avx512)) forms.push_back(sweepWeightsAvx512);
    const float ranges[][2] = {{1.0f / 15.0f, 2.0f / 15.0f}, {1.0f / 32.0f, 1.0f / 16.0f}};
    constexpr int32_t kRun = 253;
    float phases[kRun], weight[kRun], next[kRun], expectedWeight[kRun], expectedNext[kRun];
    int32_t tap[kRun], expectedTap[kRun];
    int64_t checked = 0, mismatches = 0;
    for (const auto& range : ranges) {
        uint32_t bits = std::bit_cast<uint32_t>(range[0]);
        const uint32_t end = std::bit_cast<uint32_t>(range[1]);
        while (bits < end) {
            int32_t count = 0;
            for (; count < kRun && bits < end; ++count, ++bits) {
                const float phase = std::bit_cast<float>(bits);
                const float b = phase * 15.0f;
                const int32_t m = truncToInt(b);
                phases[count] = phase;
                expectedTap[count] = m;
                expectedWeight[count] = (1.0f + cosine(kPiFloat * (b - static_cast<float>(m)))) * 0.5f;
                expectedNext[count] = (1.0f + cosine(kPiFloat * (static_cast<float>(m + 1) - b))) * 0.5f;
            }
            for (Form form : forms) {
                ASSERT_TRUE(form(phases, count, tap, weight, next));
                mismatches += std::memcmp(tap, expectedTap, sizeof(int32_t) * static_cast<size_t>(count)) != 0;
                mismatches += std::memcmp(weight, expectedWeight, sizeof(float) * static_cast<size_t>(count)) != 0;
                mismatches += std::memcmp(next, expectedNext, sizeof(float) * static_cast<size_t>(count)) != 0;
            }
            checked += count;
        }
    }
    EXPECT_EQ(mismatches, 0) << "runs that differ, of " << checked << " phases";
    EXPECT_GT(checked, 16000000);
}

// The sweep's jump over many frames against frame-by-frame advances, bit for bit: random
// phases and increments from 1e-12 up to a period, ties (an increment of m + 1/2 units of a
// binade's spacing, with the phase inside that binade or climbing into it), phases that stand
// (an increment below half a unit), subnormal, signed-zero and topmost phases, and settings
// outside the scanner's range, which advance frame by frame.
TEST(ScannerSweep, JumpMatchesFrameByFrame) {
    struct Case {
        float phase, increment, period;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<Case> cases = {{0.0f, 5.0f / 44100.0f, 1.0f},
                               {-0.0f, 1e-4f, 1.0f},
                               {-0.0f, 0.0f, 1.0f},
                               {0.0f, 0.0f, 1.0f},
                               {0.99999994f, 1e-9f, 1.0f},
                               {0.99999994f, 6e-8f, 1.0f},
                               {0.5f, 0.99999994f, 1.0f},
                               {1e-40f, tiny, 1.0f},
                               {0.0f, tiny, 1.0f},
                               {1e-40f, 1.5f * 1e-44f, 1.0f},
                               {0.25f, 0.5f, 1.0f},
                               {0.3f, -0.01f, 1.0f},
                               {0.3f, 0.01f, 2.0f},
                               {nan, 0.01f, 1.0f},
                               {0.3f, nan, 1.0f},
                               {1.5f, 0.01f, 1.0f},
                               {0.2f, 1.0f, 1.0f}};
    std::mt19937 random(2027);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> binade(-40, -1), units(0, 40);
    for (int i = 0; i < 2000; ++i) {
        cases.push_back({unit(random), std::exp2(-40.0f * unit(random)), 1.0f});
        const int e = binade(random);
        const float tie = std::ldexp(static_cast<float>(units(random)) + 0.5f, e - 23);
        cases.push_back({std::ldexp(1.0f, e) * (1.0f + 0.99f * unit(random)), tie, 1.0f});
        cases.push_back({std::ldexp(unit(random), e - 3), tie, 1.0f});
    }
    const int64_t checkpoints[] = {0, 1, 2, 3, 5, 8, 63, 64, 200, 511, 512, 513, 1000, 2047, 4000};
    for (const Case& c : cases) {
        float plain = c.phase;
        int64_t done = 0;
        for (int64_t frames : checkpoints) {
            for (; done < frames; ++done) plain = sweepPhase(plain, c.increment, c.period);
            const float jumped = sweepPhaseAfter(c.phase, c.increment, c.period, frames);
            ASSERT_EQ(std::bit_cast<uint32_t>(jumped), std::bit_cast<uint32_t>(plain))
                << "phase " << c.phase << " increment " << c.increment << " period " << c.period << " frames "
                << frames;
        }
    }
}
