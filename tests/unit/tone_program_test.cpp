// Program and parameter application on an instrument built as the effect builds it, and
// hostile program records at three rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "instrument_fixture.h"
#include "dsp/numeric.h"
#include "tone/wave_builder.h"

using namespace fennomar;

namespace {

// NaN entries never show in the result: std::fmax returns its other argument when one is NaN. A
// peak of 0.95 therefore doesn't prove a finite table, which finiteTable checks on its own. An
// empty table gives 0.
float peakOf(const float* table, int32_t n) {
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) peak = std::fmax(peak, std::fabs(table[i]));
    return peak;
}

// The expected length is |time| / 100 milliseconds in samples, truncated. For time 50 at 44100 Hz
// that is 0.5 * 44.1 = 22.05, so 22; for -3 it is 1.323, so 1, and at 22050 Hz 0.66, so 0. The
// sign has no effect on the length.
TEST(ProgramApplication, LevelDelayLengths) {
    struct Case {
        int8_t time;
        float rate;
        int32_t length;
    };
    // The value -128 has no positive counterpart in int8_t, so its magnitude must be taken in a
    // wider type: 1.28 * 44.1 = 56.4 gives 56, as 127 does with 56.007.
    const Case cases[] = {
        {-3, 44100, 1},   // "A.Guitar 1"
        {50, 44100, 22},  // "E.Piano 1"
        {127, 44100, 56},   {-127, 44100, 56}, {-128, 44100, 56}, {0, 44100, 0},
        {127, 192000, 243}, {-3, 22050, 0},    {10, 8000, 0},     {127, 384000, 487},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.time) << " at " << c.rate);
        TestInstrument t(c.rate);
        t.program().levelDelayTime = c.time;
        // The record is edited in place, so -1 is needed here: passing the current program's own
        // index would return without deriving the delay again.
        applyProgram(t.instrument, -1);
        const LevelDelay& d = t.engine().levelDelay;
        EXPECT_EQ(d.length, c.length);
        // Checked ahead of the zero-length branch because the fraction follows the record's time
        // even when the delay rounds down to no samples, as time 10 does at 8000 Hz.
        EXPECT_FLOAT_EQ(d.levelFraction, std::fabs(static_cast<float>(c.time)) * 0.01f);
        // A length of zero must give an inverse of zero, not the infinity that 1 / 0 would yield.
        // There are no samples to look at, so the remaining checks are skipped.
        if (c.length == 0) {
            EXPECT_EQ(d.inverseLength, 0.0f);
            continue;
        }
        EXPECT_EQ(d.inverseLength, 1.0f / static_cast<float>(c.length));
        EXPECT_EQ(d.position, 0);
        EXPECT_EQ(d.levelSum, 0.0f);
        for (int32_t i = 0; i < c.length; ++i) ASSERT_EQ(d.buffer[i], 0.0f);
    }
    // The factory programs by name.
    TestInstrument t(44100.0f);
    // The names tie the bank positions to the two commented rows of the table, so a reordered bank
    // fails here and not only through a changed length.
    EXPECT_STREQ(t.engine().bank[0].name, "A.Guitar 1");
    EXPECT_EQ(t.engine().levelDelay.length, 1);
    EXPECT_STREQ(t.engine().bank[15].name, "E.Piano 1");
    applyProgram(t.instrument, 15);
    EXPECT_EQ(t.engine().levelDelay.length, 22);
}

// A program change only points at or clears the storage that the rate's set-up prepared: the
// level delay's new buffer is its cleared spare, and a scanner that starts anew after being
// inactive clears its own line, whatever the blocks held before.
TEST(ProgramApplication, ProgramChangesReuseThePreparedDelayStorage) {
    for (float rate : {44100.0f, 48000.0f, 10000000.0f}) {
        SCOPED_TRACE(rate);
        TestInstrument t(rate);
        ToneEngine& e = t.engine();
        const int32_t capacity = e.levelDelayCapacity;
        // At 44100 Hz this is 56 samples and at 48000 Hz 61. Each block is sized for the longest
        // time a record can hold, so no later program can need more than the set-up gave.
        ASSERT_EQ(capacity, truncToInt(1.28f * rate * 0.001f));  // |levelDelayTime| 128, the longest
        ASSERT_NE(e.levelDelaySpare, nullptr);
        // The addresses are taken before any program change. Later checks compare against them,
        // which shows that the same two blocks and the same line stay in use.
        float* const blocks[2] = {e.levelDelay.buffer, e.levelDelaySpare};
        float* const line = e.scanner.line;
        ASSERT_EQ(e.scanner.lineCapacity, truncToInt(rate * 0.2f));

        e.bank[4].bandMix = 0;  // scanner inactive
        e.bank[4].levelDelayTime = -128;
        e.bank[9].levelDelayTime = 127;
        // Programs 9 and 15 each follow program 4, so both find the scanner inactive and have to
        // start it anew. Program 4 comes back after each of them to switch it off again.
        for (int32_t index : {4, 9, 4, 15, 4}) {
            SCOPED_TRACE(index);
            // Both blocks are filled with a non-zero value, as either may become the new buffer;
            // zeros found afterwards can then only come from the program change itself.
            std::fill(blocks[0], blocks[0] + capacity, 0.5f);
            std::fill(blocks[1], blocks[1] + capacity, 0.5f);
            // The line is dirtied only while the scanner is inactive, since that is the case in
            // which the next active program has to clear it.
            if (e.scanner.preparedRate == 0.0f) std::fill(line, line + e.scanner.lineCapacity, 0.5f);
            applyProgram(t.instrument, index);
            // applyProgram leaves currentProgram as it was, so the caller has to record the
            // selection.
            t.instrument.currentProgram = index;
            const LevelDelay& d = e.levelDelay;
            EXPECT_TRUE(d.buffer == blocks[0] || d.buffer == blocks[1]);
            EXPECT_TRUE(e.levelDelaySpare == blocks[0] || e.levelDelaySpare == blocks[1]);
            // Together with the two checks above, this means that buffer and spare are still the
            // two original blocks, one each. If both pointed at one block, the next change would
            // clear the buffer in use.
            EXPECT_NE(d.buffer, e.levelDelaySpare);
            ASSERT_GT(d.length, 0);
            // Only the part that the new length uses has to be zero; the rest of the block may
            // keep old samples.
            for (int32_t i = 0; i < d.length; ++i) ASSERT_EQ(d.buffer[i], 0.0f);
            EXPECT_EQ(e.scanner.line, line);
            if (index == 4) {
                EXPECT_EQ(e.scanner.preparedRate, 0.0f);
                continue;
            }
            EXPECT_EQ(e.scanner.preparedRate, rate);
            // Unlike the level delay, the scanner's line has to be clear over its whole capacity,
            // not just over the length in use.
            for (int32_t i = 0; i < e.scanner.lineCapacity; ++i) ASSERT_EQ(line[i], 0.0f);
        }
    }
}

TEST(ProgramApplication, SelectingTheCurrentProgramDoesNothing) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    const std::vector<float> waveA(e.waveA, e.waveA + 441);
    // These writes go straight to the record, past applyParameter, so the filter and the wave keep
    // their old state until the program is applied again. That difference shows whether
    // applyProgram did any work.
    t.program().hpfFreq = 900.0f;
    t.program().components[0].gain = 0.1f;
    applyProgram(t.instrument, t.instrument.currentProgram);
    EXPECT_EQ(e.highPass.frequency, 100.0f);
    EXPECT_EQ(std::vector<float>(e.waveA, e.waveA + 441), waveA);
    // -1 always runs and re-derives everything from the record.
    applyProgram(t.instrument, -1);
    EXPECT_EQ(e.highPass.frequency, 900.0f);
    EXPECT_NE(std::vector<float>(e.waveA, e.waveA + 441), waveA);
    // An index of 16 or more changes nothing.
    ProgramRecord* current = e.program;
    applyProgram(t.instrument, 16);
    applyProgram(t.instrument, INT32_MAX);
    EXPECT_EQ(e.program, current);
}

TEST(ProgramApplication, DerivedState) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    applyProgram(t.instrument, 6);  // "E.Guitar 2": window 100, bandFreq 1500, bandMix -50
    ASSERT_STREQ(e.program->name, "E.Guitar 2");
    EXPECT_EQ(t.instrument.currentProgram, 0);  // applyProgram does not change it
    EXPECT_FLOAT_EQ(peakOf(e.waveA, 441), 0.95f);
    // A window of 100 tapers the carrier to exactly zero at both ends of the 441-entry table.
    // Program 2 below, with window 0, keeps a non-zero last entry.
    EXPECT_EQ(e.waveA[0], 0.0f);
    EXPECT_EQ(e.waveA[440], 0.0f);
    std::vector<float> b(441);
    buildModulatorWave(*e.program, 441, b.data());
    EXPECT_EQ(std::vector<float>(e.waveB, e.waveB + 441), b);
    // The expected band-pass is designed here from the record's 1500 Hz with the same design
    // function, so the coefficients can be compared exactly.
    Biquad bp;
    initBiquad(bp);
    bp.type = BandPass;
    bp.q = 0.3f;
    bp.frequency = 1500.0f;
    design(bp, 44100.0f);
    EXPECT_EQ(e.bandPass.b0, bp.b0);
    EXPECT_EQ(e.bandPass.a1, bp.a1);
    // The depth is the magnitude of bandMix in hundredths: -50 gives 0.5.
    EXPECT_EQ(e.scanner.depth, 0.5f);
    EXPECT_FLOAT_EQ(e.scanner.scanRate, 4.2f);
    EXPECT_EQ(e.scanner.lineLength, 44);
    // window 0 leaves the table untapered but still normalised.
    applyProgram(t.instrument, 2);  // "A.Guitar 3", window 0
    EXPECT_EQ(e.program->window, 0);
    EXPECT_FLOAT_EQ(peakOf(e.waveA, 441), 0.95f);
    EXPECT_NE(e.waveA[440], 0.0f);
}

TEST(ProgramApplication, ReapplicationTakesTheFiltersFromTheRecord) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    applyParameter(t.instrument, 4, 1.0f);
    applyParameter(t.instrument, 5, 0.0f);
    EXPECT_EQ(e.highPass.frequency, 1500.0f);
    EXPECT_EQ(e.lowPass.frequency, 2000.0f);
    EXPECT_EQ(e.program->hpfFreq, 1500.0f);  // the parameters write the record
    EXPECT_EQ(e.program->lpfFreq, 2000.0f);
    EXPECT_EQ(e.bank[1].hpfFreq, 100.0f);  // and only the current one
    applyProgram(t.instrument, 0);         // current: nothing is re-applied
    EXPECT_EQ(e.highPass.frequency, 1500.0f);
    t.setRate(44100.0f);  // a sample-rate change re-applies the current program
    EXPECT_EQ(e.highPass.frequency, 1500.0f);
    EXPECT_EQ(e.lowPass.frequency, 2000.0f);
    // The record holds the cutoff asked for, the filter the one its design allows.
    t.setRate(3000.0f);
    // The filter is held to 0.49 of the rate, here 1470 Hz, below the 2000 Hz in the record. Going
    // back to 44100 Hz restores 2000 because the set-up reads the record and not the limited
    // filter.
    EXPECT_EQ(e.lowPass.frequency, 0.49f * 3000.0f);
    t.setRate(44100.0f);
    EXPECT_EQ(e.lowPass.frequency, 2000.0f);
    // The high-pass is moved away from its stored setting first, so that the 70 Hz expected below
    // must come from program 10's record.
    applyParameter(t.instrument, 4, 1.0f);
    applyProgram(t.instrument, 10);  // "E.Guitar 6": hpf 70, lpf 13000
    EXPECT_EQ(e.highPass.frequency, 70.0f);
    EXPECT_EQ(e.lowPass.frequency, 13000.0f);
}

TEST(ParameterApplication, ValueTable) {
    struct Case {
        float value;
        int window, modulation, attack, sustain;
        float hpf, lpf;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The four byte settings keep the low 8 bits as a signed value. At 2.0 the window comes to
    // 201, stored as 201 - 256 = -55, and the attack's 281 becomes 25. NaN acts as 0. For
    // infinity, INT32_MAX has the low byte 0xFF, hence -1, while INT32_MIN has 0, which leaves
    // attack and sustain at their offsets -80 and -99.
    const Case cases[] = {
        {0.0f, 0, 0, -80, -99, 10, 2000},
        {0.5f, 50, 50, 10, 0, 755, 11000},
        {1.0f, 100, 100, 100, 100, 1500, 20000},
        {2.0f, -55, -55, lowByte(281), lowByte(300), 2991, 21609},  // low 8 bits; LPF limit 0.49 r
        {-1.0f, -100, -100, lowByte(-260), lowByte(-298), 10, 100},
        {nan, 0, 0, -80, -99, 10, 2000},
        // trunc saturates: inf gives INT32_MIN for the negative factors, INT32_MAX for the positive.
        {inf, -1, -1, -80, -99, 0.49f * 44100, 0.49f * 44100},
        {-inf, 0, 0, -79, -98, 10, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TestInstrument t(44100.0f);
        for (uint32_t i = 0; i < 6; ++i) applyParameter(t.instrument, i, c.value);
        EXPECT_EQ(t.program().window, c.window);
        EXPECT_EQ(t.program().modulation, c.modulation);
        EXPECT_EQ(t.program().attack, c.attack);
        EXPECT_EQ(t.program().sustain, c.sustain);
        EXPECT_EQ(t.engine().highPass.frequency, c.hpf);
        EXPECT_EQ(t.engine().lowPass.frequency, c.lpf);
        for (int i = 0; i < 441; ++i) ASSERT_TRUE(std::isfinite(t.engine().waveA[i]));
        // The cutoffs are in the record too: applying it anew gives the same filters.
        const Biquad highPass = t.engine().highPass, lowPass = t.engine().lowPass;
        applyProgram(t.instrument, -1);
        for (auto [before, after] :
             {std::pair{&highPass, &t.engine().highPass}, std::pair{&lowPass, &t.engine().lowPass}}) {
            EXPECT_EQ(after->frequency, before->frequency);
            EXPECT_EQ(after->b0, before->b0);
            EXPECT_EQ(after->b1, before->b1);
            EXPECT_EQ(after->a1, before->a1);
            EXPECT_EQ(after->a2, before->a2);
        }
    }
}

TEST(ParameterApplication, WindowRebuildsWaveAOnly) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    // A copy of the modulator table from before the change, since the engine's pointer would show
    // whatever the table holds later.
    const std::vector<float> waveB(e.waveB, e.waveB + 441);
    const float hpB0 = e.highPass.b0;
    applyParameter(t.instrument, 0, 0.0f);
    EXPECT_EQ(t.program().window, 0);
    EXPECT_FLOAT_EQ(peakOf(e.waveA, 441), 0.95f);
    std::vector<float> a(441);
    buildCarrierWave(t.program(), 441, a.data());
    EXPECT_EQ(std::vector<float>(e.waveA, e.waveA + 441), a);
    EXPECT_EQ(std::vector<float>(e.waveB, e.waveB + 441), waveB);
    EXPECT_EQ(e.highPass.b0, hpB0);
    // Indices above 5 (a negative index taken as unsigned among them) do nothing.
    const ProgramRecord before = t.program();
    applyParameter(t.instrument, 6, 0.7f);
    applyParameter(t.instrument, static_cast<uint32_t>(-1), 0.7f);
    // Comparing the bytes of the whole record catches a write to any field, not just to the six
    // that the parameters set.
    EXPECT_EQ(std::memcmp(&before, &t.program(), sizeof before), 0);
}

// Without a sample rate there is no wave table yet and waveA is null. Setting the window must then
// store the byte and leave out the rebuild that it does otherwise.
TEST(ParameterApplication, WindowBeforeAnyRateStoresTheByte) {
    TestInstrument t;
    applyParameter(t.instrument, 0, 0.3f);
    EXPECT_EQ(t.program().window, 30);
    EXPECT_EQ(t.engine().waveA, nullptr);
}

// Every in-range setting read back through paramText and written again is unchanged.
TEST(ParameterApplication, RoundTripOfEverySetting) {
    TestInstrument t(44100.0f);
    ToneEngine& e = t.engine();
    struct Range {
        int index, low, high;
    };
    const Range ranges[] = {{0, 0, 100}, {1, 0, 100}, {2, -80, 100}, {3, -99, 100}, {4, 10, 1500}, {5, 2000, 20000}};
    // Each count is high - low + 1, for example 100 + 80 + 1 = 181 for the attack. It is stated
    // separately so that a mistyped range or a loop cut short fails.
    const int counts[] = {101, 101, 181, 200, 1491, 18001};
    for (const Range& r : ranges) {
        int checked = 0;
        for (int s = r.low; s <= r.high; ++s) {
            // The bytes go into the record, but the cutoffs go into the filters, because paramText
            // reads those two from the filter frequencies.
            switch (r.index) {
            case 0: t.program().window = static_cast<int8_t>(s); break;
            case 1: t.program().modulation = static_cast<int8_t>(s); break;
            case 2: t.program().attack = static_cast<int8_t>(s); break;
            case 3: t.program().sustain = static_cast<int8_t>(s); break;
            case 4: e.highPass.frequency = static_cast<float>(s); break;
            default: e.lowPass.frequency = static_cast<float>(s); break;
            }
            char text[kParamTextSize];
            const float v = paramText(t.instrument, r.index, text);
            applyParameter(t.instrument, static_cast<uint32_t>(r.index), v);
            char again[kParamTextSize];
            EXPECT_EQ(paramText(t.instrument, r.index, again), v);
            // Equal texts show that the write changed nothing. The atoi check below ties the text
            // to s itself, so a reading that is wrong in the same way twice still fails.
            ASSERT_STREQ(again, text);
            ASSERT_EQ(std::atoi(text), s) << "parameter " << r.index;
            ++checked;
        }
        EXPECT_EQ(checked, counts[r.index]);
    }
}

// Records hold anything: extreme and random fields, NaN and infinite floats.
std::vector<ProgramRecord> hostileRecords() {
    std::vector<ProgramRecord> records;
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              FLT_MAX,
                              -FLT_MAX,
                              FLT_TRUE_MIN,
                              0.0f,
                              -0.0f,
                              3.0e9f,
                              1e-30f};
    // As signed bytes these fills are -128, 127, -1 and 0: both extremes, the value next to zero
    // and zero. They reach the fields that the loops below don't overwrite. With ten special
    // floats and six records for each pair, this part yields 240 records.
    for (uint8_t byte : {uint8_t{0x80}, uint8_t{0x7F}, uint8_t{0xFF}, uint8_t{0x00}})
        for (float f : specials) {
            ProgramRecord r;
            std::memset(&r, byte, sizeof r);
            float* floats[] = {&r.bandFreq, &r.hpfFreq, &r.lpfFreq};
            for (float* p : floats) *p = f;
            for (WaveComponent& c : r.components) {
                c.gain = f;
                for (float* p : {&c.p1, &c.p2, &c.p3, &c.p4, &c.p5, &c.p6, &c.p7}) *p = f;
            }
            records.push_back(r);
            // Shapes 1 to 5 draw, whereas the fill bytes give none of these. Gain is set to 1 so
            // that the special values in p1 to p7 are tried without a special gain on top.
            for (int8_t shape = 1; shape <= 5; ++shape) {
                ProgramRecord s = r;
                for (WaveComponent& c : s.components) {
                    c.shape = shape;
                    c.gain = 1.0f;
                }
                records.push_back(s);
            }
        }
    // The fixed seed gives the same records on every run, so the record number in a failure trace
    // always means the same contents.
    std::mt19937 random(417);
    for (int k = 0; k < 200; ++k) {
        ProgramRecord r;
        auto* bytes = reinterpret_cast<uint8_t*>(&r);
        for (size_t i = 0; i < sizeof r; ++i) bytes[i] = static_cast<uint8_t>(random());
        if (k % 2 == 0)  // half of them with shapes that draw
            for (WaveComponent& c : r.components) c.shape = static_cast<int8_t>(1 + random() % 5);
        records.push_back(r);
    }
    return records;
}

bool finiteTable(const float* table, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(table[i])) return false;
    return true;
}

// |a2| < 1 and |a1| < 1 + a2 are together the condition for both poles of a second-order section
// to lie inside the unit circle, without which its output would grow without bound.
void expectSafeFilter(const Biquad& f, float rate) {
    EXPECT_TRUE(std::isfinite(f.b0) && std::isfinite(f.b1) && std::isfinite(f.b2) && std::isfinite(f.a1) &&
                std::isfinite(f.a2));
    EXPECT_LT(std::fabs(f.a2), 1.0f);
    if (f.type == LowPass) {
        EXPECT_LT(f.frequency, 0.5f * rate);
    }
    // Written as a negation so that a NaN frequency enters the branch too; a plain >= would be
    // false for NaN and skip the check.
    if (!(f.frequency < 0.5f * rate)) {
        EXPECT_LT(std::fabs(f.a1), 1.0f + f.a2);
    }
}

TEST(ProgramApplication, HostileRecordsAtThreeRates) {
    const std::vector<ProgramRecord> records = hostileRecords();
    for (float rate : {22050.0f, 44100.0f, 192000.0f}) {
        TestInstrument t(rate);
        ToneEngine& e = t.engine();
        const int32_t n = e.tableLength;
        for (size_t k = 0; k < records.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "record " << k << " at " << rate);
            e.bank[5] = records[k];
            // currentProgram stays at 0 here, so index 5 never counts as the current program and
            // each new record placed in that slot is really applied.
            applyProgram(t.instrument, 5);
            ASSERT_TRUE(finiteTable(e.waveA, n));
            ASSERT_TRUE(finiteTable(e.waveB, n));
            expectSafeFilter(e.highPass, rate);
            expectSafeFilter(e.lowPass, rate);
            expectSafeFilter(e.bandPass, rate);
            const Scanner& s = e.scanner;
            // A preparedRate of 0 marks an inactive scanner, whose other fields need not fit the
            // new record.
            if (s.preparedRate != 0.0f) {
                EXPECT_LE(s.lineLength, s.lineCapacity);
                EXPECT_GE(s.scanIncrement, 0.0f);
                EXPECT_LT(s.scanIncrement, s.scanPeriod);
                // A tap at or past lineLength would read outside the part of the line in use.
                for (int32_t tap : s.taps) EXPECT_LT(tap, s.lineLength);
            }
            // The limit is the capacity for the longest time, 128: at 192000 Hz, 245 samples.
            // Staying within it keeps the delay inside its prepared block whatever byte the record
            // holds.
            EXPECT_LE(e.levelDelay.length, truncToInt(1.28f * rate * 0.001f));
            // The record's cutoff doubles as a hostile parameter value, bringing NaN, infinities
            // and huge numbers to all six parameters. It is read from records[k] because parameter
            // 4 overwrites hpfFreq in the bank's copy.
            for (uint32_t p = 0; p < 6; ++p) applyParameter(t.instrument, p, records[k].hpfFreq);
            ASSERT_TRUE(finiteTable(e.waveA, n));
            expectSafeFilter(e.highPass, rate);
            expectSafeFilter(e.lowPass, rate);
            applyProgram(t.instrument, 0);
        }
    }
}

}  // namespace
