// Every unit's table of forms, path by path: each form against the unit's baseline form on the
// same inputs, bit for bit (one test per path; a path the processor lacks is skipped by name).
// The voice lanes, whose state only the renderer builds, are walked through the renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/math.h"
#include "dsp/processor_path.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_renderer.h"
#include "engine/voice_lanes.h"
#include "instrument_fixture.h"
#include "path_fixture.h"

using namespace fennomar;

namespace {

// A scanner run over a 256-entry line with sixteen spread taps, writing from write on.
ScannerRun testScanner(int32_t write, float* line) {
    ScannerRun r{};
    r.length = 256;
    // Taps run from 1 to 226 in steps of 15, so write plus tap stays below twice the length and a
    // single subtraction wraps it: 255 + 226 = 481 reads entry 225.
    for (int32_t t = 0; t < kScannerTaps; ++t) r.taps[t] = 1 + t * 15;
    r.wet = 0.7f;
    r.dry = 0.3f;
    r.write = write;
    r.on = true;
    r.line = line;
    return r;
}

// count floats of every kind (bit patterns, NaNs and infinities included), or within lo .. hi.
std::vector<float> floats(size_t count, uint32_t seed, float lo = 0.0f, float hi = 0.0f) {
    std::vector<float> x(count);
    for (float& v : x) {
        // The unsigned seed wraps modulo 2^32, so a given seed yields the same sequence on each
        // run and a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // Equal bounds, the default, ask for the raw 32 bits as a float. Otherwise the top 24
        // bits, which a float holds exactly, are scaled by 2^-24 to a fraction from 0 to just
        // below 1.
        v = lo == hi ? std::bit_cast<float>(seed) : lo + (hi - lo) * static_cast<float>(seed >> 8) * 0x1p-24f;
    }
    return x;
}

// Compares memory, not values: equal NaN patterns match, while 0 and -0 differ, which == would
// judge the other way round. The size test comes first so that memcmp cannot read past the shorter
// vector.
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

class UnitForms : public testing::TestWithParam<VoicePath> {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so no form of a path the
        // processor lacks is called.
        if (!voicePathAvailable(GetParam())) GTEST_SKIP() << "the processor has no " << pathName(GetParam()) << " path";
    }
    VoicePath path() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Paths, UnitForms,
                         testing::Values(VoicePath::Scalar, VoicePath::Baseline, VoicePath::Avx2, VoicePath::Avx512),
                         pathTestName);

TEST_P(UnitForms, LaneFunctionsMatchTheirBaselineForms) {
    const std::vector<float> any = floats(4099, 7u), bounded = floats(4099, 8u, 0.0f, 3.14159265f);
    for (const auto* table : {&kCosineLaneForms, &kSineLaneForms, &kBoundedCosineLaneForms}) {
        // The bounded cosine gets inputs from 0 to pi only; the other two forms must agree on any
        // bit pattern.
        const std::vector<float>& x = table == &kBoundedCosineLaneForms ? bounded : any;
        // Counts below, at and just past a group of eight, then 4099, which leaves three values
        // over after groups of eight or sixteen.
        for (int32_t count : {1, 3, 8, 17, static_cast<int32_t>(x.size())}) {
            // Both outputs start zeroed at full size and are compared whole, so a form that writes
            // past count where the baseline does not fails too.
            std::vector<float> a(x.size()), b(x.size());
            table->of(path())(x.data(), a.data(), count);
            table->baseline()(x.data(), b.data(), count);
            EXPECT_TRUE(sameBits(a, b)) << table->unit << ", " << count << " values";
        }
    }
}

TEST_P(UnitForms, ClipperAndScannerFormsMatchTheirBaselineForms) {
    std::vector<float> shaper(1000);
    buildShaperTable(shaper.data(), static_cast<int32_t>(shaper.size()));
    // Sizes 2 and 3 use just the start of the table. By the rule in literalSaturate, index i
    // interpolates only while i < size - 2: never at size 2, only for i = 0 at size 3; the rest
    // extends the last segment.
    for (int32_t size : {2, 3, 1000})
        for (float drive : {1.0f, -2.5f, 40.0f}) {
            const SaturationRun run = startRun(shaper.data(), size, drive);
            const std::vector<float> in = floats(517, 11u);
            std::vector<float> a(in.size()), b(in.size());
            kSaturateForms.of(path())(run, in.data(), a.data(), static_cast<int32_t>(in.size()));
            kSaturateForms.baseline()(run, in.data(), b.data(), static_cast<int32_t>(in.size()));
            EXPECT_TRUE(sameBits(a, b)) << kSaturateForms.unit << ", size " << size << " drive " << drive;
        }

    // Sweep positions inside the period, at its top and outside it (NaN included).
    std::vector<float> phases = floats(kScannerRun, 12u, 0.0f, 1.0f);
    // Each NaN carries its own index in the payload, so a form that passes on the wrong lane's NaN
    // shows up in the bit comparison.
    for (size_t n = 5; n < phases.size(); n += 9)
        phases[n] = std::bit_cast<float>(0x7FC00000u + static_cast<uint32_t>(n));
    // Times 15 this gives 15, the last tap with no next one to blend; the following -0.01 gives
    // -0.15, below the first tap. The NaNs start at index 5 and leave both in place.
    phases[3] = 1.0f;
    phases[4] = -0.01f;
    for (int32_t count : {1, 7, 61, kScannerRun}) {
        std::vector<int32_t> tapA(phases.size()), tapB(phases.size());
        std::vector<float> wA(phases.size()), wB(phases.size()), nA(phases.size()), nB(phases.size());
        const bool bothA = kSweepWeightForms.of(path())(phases.data(), count, tapA.data(), wA.data(), nA.data());
        const bool bothB = kSweepWeightForms.baseline()(phases.data(), count, tapB.data(), wB.data(), nB.data());
        EXPECT_EQ(bothA, bothB) << kSweepWeightForms.unit << ", " << count;
        EXPECT_TRUE(tapA == tapB && sameBits(wA, wB) && sameBits(nA, nB)) << kSweepWeightForms.unit << ", " << count;
    }

    // A run in which both taps sound, on a line with every write position's wrap.
    for (int32_t write : {0, 17, 255})
        for (int32_t count : {1, 9, kScannerRun}) {
            // The scanner writes its input into the line as it goes, so each form needs a copy of
            // its own, and the lines are compared along with the output.
            std::vector<float> lineA = floats(256, 13u, -1.0f, 1.0f), lineB = lineA;
            ScannerRun a = testScanner(write, lineA.data()), b = testScanner(write, lineB.data());
            std::vector<int32_t> tap(static_cast<size_t>(count));
            // The tap number jumps from frame to frame (0, 7, 14, 6, 13) and stays at or below 14,
            // because the next tap, one higher, is read as well.
            for (size_t n = 0; n < tap.size(); ++n) tap[n] = static_cast<int32_t>((n * 7) % 15);
            const std::vector<float> weight = floats(tap.size(), 14u, 0.0f, 1.0f),
                                     next = floats(tap.size(), 15u, 0.0f, 1.0f);
            std::vector<float> bufA = floats(tap.size(), 16u, -1.0f, 1.0f), bufB = bufA;
            kScanBothTapsForms.of(path())(a, bufA.data(), count, tap.data(), weight.data(), next.data());
            kScanBothTapsForms.baseline()(b, bufB.data(), count, tap.data(), weight.data(), next.data());
            EXPECT_TRUE(sameBits(bufA, bufB) && sameBits(lineA, lineB) && a.write == b.write)
                << kScanBothTapsForms.unit << ", write " << write << " count " << count;
        }
}

TEST_P(UnitForms, ChainLanesAndVoiceSumMatchTheirBaselineForms) {
    const ChainLanes& lanes = *kChainLaneForms.of(path());
    const ChainLanes& base = *kChainLaneForms.baseline();
    const std::string unit = kChainLaneForms.unit;
    // Inputs of every kind, tiny ones among them (what the flushes change).
    std::vector<float> x = floats(kScannerRun, 21u), y = floats(kScannerRun, 22u), z = floats(kScannerRun, 23u);
    // Small integers taken as bit patterns: index 0 gives +0 and index 5 gives 4885, a subnormal
    // near 6.8e-42, far below the 1e-25 limit of literalFlush.
    for (size_t n = 0; n < x.size(); n += 5) x[n] = std::bit_cast<float>(static_cast<uint32_t>(n) * 977u);
    for (int32_t count : {1, 5, 8, 33, kScannerRun}) {
        const size_t n = static_cast<size_t>(count);
        std::vector<float> inA(n), inB(n), lanesA(n), lanesB(n);
        lanes.prepareFront(x.data(), count, inA.data(), lanesA.data());
        base.prepareFront(x.data(), count, inB.data(), lanesB.data());
        lanes.bandMix(x.data(), y.data(), 37.0f, lanesA.data(), count);
        base.bandMix(x.data(), y.data(), 37.0f, lanesB.data(), count);
        EXPECT_TRUE(sameBits(inA, inB) && sameBits(lanesA, lanesB)) << unit << " front and mix, " << count;
        // Only zero against nonzero is compared, so forms are free to return different nonzero
        // values.
        EXPECT_EQ(lanes.flushChanges(x.data(), count) != 0, base.flushChanges(x.data(), count) != 0) << unit << count;
        std::vector<float> lA(n), lB(n), rA(n), rB(n);
        // The second gain is tiny so that ordinary samples come out minute: 1.0 becomes 1e-30.
        lanes.pan(z.data(), 0.7f, 1e-30f, lA.data(), rA.data(), count);
        base.pan(z.data(), 0.7f, 1e-30f, lB.data(), rB.data(), count);
        EXPECT_TRUE(sameBits(lA, lB) && sameBits(rA, rB)) << unit << " pan, " << count;
    }
    // The clipper over values inside and beyond its table, and the scanner over runs whose frames
    // share a tap number in long stretches (and change it now and then).
    std::vector<float> table(512);
    // A straight ramp from -0.1 to 0.922 has no two equal entries, so a read at the wrong index
    // changes the result.
    for (size_t n = 0; n < table.size(); ++n) table[n] = static_cast<float>(n) * 0.002f - 0.1f;
    const SaturationRun shaper = startRun(table.data(), 512, 1.3f);
    std::vector<float> loud = floats(kScannerRun, 26u, -1.5f, 1.5f);
    // With drive 1.3 and 512 entries the index is about 99.84 times the magnitude: 1.5 reaches
    // only 150, while 40 reaches about 3994, beyond the table. The -3e38 below overflows to
    // infinity once multiplied by the drive. Counts from 15 up meet the first, only the full run
    // meets the second.
    loud[7] = 40.0f;
    loud[100] = -3e38f;
    for (int32_t count : {1, 15, 16, 33, kScannerRun}) {
        std::vector<float> a(static_cast<size_t>(count)), b(a.size());
        lanes.saturate(shaper, loud.data(), a.data(), count);
        base.saturate(shaper, loud.data(), b.data(), count);
        EXPECT_TRUE(sameBits(a, b)) << unit << " clipper, " << count;
    }
    for (int32_t write : {0, 17, 255})
        for (int32_t count : {9, 64, kScannerRun}) {
            std::vector<float> lineA = floats(256, 27u, -1.0f, 1.0f), lineB = lineA;
            ScannerRun a = testScanner(write, lineA.data()), b = testScanner(write, lineB.data());
            std::vector<int32_t> tap(static_cast<size_t>(count));
            // Each tap number lasts 21 frames, which is no multiple of 8 or 16, so the changes
            // also fall inside a group of lanes.
            for (size_t n = 0; n < tap.size(); ++n) tap[n] = static_cast<int32_t>((n / 21) % 15);
            const std::vector<float> weight = floats(tap.size(), 28u, 0.0f, 1.0f),
                                     next = floats(tap.size(), 29u, 0.0f, 1.0f);
            std::vector<float> bufA = floats(tap.size(), 30u, -1.0f, 1.0f), bufB = bufA;
            lanes.scanBothTaps(a, bufA.data(), count, tap.data(), weight.data(), next.data());
            base.scanBothTaps(b, bufB.data(), count, tap.data(), weight.data(), next.data());
            EXPECT_TRUE(sameBits(bufA, bufB) && sameBits(lineA, lineB) && a.write == b.write)
                << unit << " scanner, write " << write << " count " << count;
        }
    // The entries must be the very same function, so the sweep comparison in the clipper and
    // scanner test holds for this table too and is not repeated here.
    EXPECT_EQ(lanes.sweepWeights, kSweepWeightForms.of(path())) << unit << ": the sweep of the same path";

    // The voice sum: the frames a form does, left of the rest, are those of the baseline's sum.
    const std::vector<float> terms = floats(kLaneChunk * kLanes, 24u, -1.0f, 1.0f),
                             volume = floats(kLaneChunk, 25u, 0.0f, 1.0f);
    // Bit v of the mask admits voice v: all eight, the first alone, the two outermost, and the six
    // between them.
    for (int voices : {0xFF, 0x01, 0x81, 0x7E})
        for (int32_t frames : {3, 8, 77, kLaneChunk}) {
            std::vector<float> a(static_cast<size_t>(frames)), b(a.size());
            const int32_t done = kVoiceSumForms.of(path())(terms.data(), volume.data(), a.data(), frames, voices);
            // A form may stop short of frames and leave the rest to its caller, so only the first
            // done frames are compared. The bound must hold before the loop below indexes b.
            ASSERT_LE(done, frames);
            for (int32_t i = 0; i < done; ++i) {
                float sum = 0.0f;
                // Voices are added in ascending order and the volume is applied to the finished
                // sum. Float addition depends on order, so another grouping could change the last
                // bits.
                for (int v = 0; v < kLanes; ++v)
                    if (voices & (1 << v)) sum += terms[static_cast<size_t>(i * kLanes + v)];
                b[static_cast<size_t>(i)] = sum * volume[static_cast<size_t>(i)];
            }
            EXPECT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(done) * sizeof(float)), 0)
                << kVoiceSumForms.unit << ", voices " << voices << " frames " << frames;
        }
}

// Eight keys (the voice lanes) and one or two (the few-voice forms, forced on the path too),
// rendered on the path and on the baseline; each AVX path has a few-voice form of its own.
TEST_P(UnitForms, VoiceLanesRenderTheBaselineBits) {
    if (path() == VoicePath::Avx2 || path() == VoicePath::Avx512) {
        // Were the two the same function, the few-key rounds below would compare the baseline form
        // with itself.
        EXPECT_NE(kFewVoiceLaneForms.of(path()), kFewVoiceLaneForms.baseline()) << kFewVoiceLaneForms.unit;
    }
    for (int keys : {8, 2, 1}) {
        std::vector<float> out[2];
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 renders on the tested path and pass 1 on the baseline. The few-voice forms
            // are forced in pass 0 only, so the reference comes from the ordinary selection.
            forceVoicePath(pass == 0 ? path() : VoicePath::Baseline);
            forceFewVoiceForms(pass == 0 && keys <= 2);
            // A new instrument for each pass, so that both start from the same state and no phase,
            // envelope or filter history carries over.
            TestInstrument t{44100.0f};
            for (int k = 0; k < keys; ++k) handleMidi(t.instrument, 0x90, static_cast<int16_t>(40 + 5 * k), 90);
            std::vector<float> left(300), right(300);
            float* outputs[2] = {left.data(), right.data()};
            for (int block = 0; block < 20; ++block) {
                // After 3600 frames the lowest key is released, so the last eight blocks cover a
                // release: beside held voices with eight or two keys, alone with one.
                if (block == 12) handleMidi(t.instrument, 0x80, 40, 0);
                renderBlock(t.instrument, outputs, 300);
                out[pass].insert(out[pass].end(), left.begin(), left.end());
                out[pass].insert(out[pass].end(), right.begin(), right.end());
            }
        }
        // Both settings outlive the instrument, so they are put back before the check; otherwise
        // later tests would run on this path.
        forceVoicePath(VoicePath::Automatic);
        forceFewVoiceForms(false);
        EXPECT_TRUE(sameBits(out[0], out[1]))
            << (keys <= 2 ? kFewVoiceLaneForms : kVoiceLaneForms).unit << ", " << keys << " keys";
    }
}

}  // namespace
