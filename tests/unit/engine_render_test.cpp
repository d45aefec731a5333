// renderBlock: silence rules, voice freeing, non-finite values, the frame-by-frame reference,
// and no allocation on the audio path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/guards.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "dsp/table_read.h"
#include "voice/envelope.h"
#include "dsp/math.h"
#include "engine/block_chain.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_renderer.h"
#include "engine/settled_chain.h"
#include "engine/voice_lanes.h"
#include "instrument_fixture.h"
#include "path_fixture.h"
#include "shell/qel_vst.h"

#include "tests/allocation_count.h"

using namespace fennomar;

namespace {

// Status bytes with a zero channel nibble, so they name the first MIDI channel, the one whose
// entry, channels[0], the phrases below fill in.
constexpr int16_t kNoteOn = 0x90, kNoteOff = 0x80, kController = 0xB0, kBend = 0xE0;

// Output buffers for one block, zeroed at construction. pointers() rebuilds p from the vectors at
// each call and returns the address of this object's own array, so the result is good only while
// the object lives and neither vector is resized. energy() and finite() walk both channels by the
// length of left, which therefore has to equal that of right.
struct Stereo {
    explicit Stereo(int32_t frames) : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)) {}
    float* const* pointers() {
        p[0] = left.data();
        p[1] = right.data();
        return p;
    }
    // Summed in double so that quiet tails still count. The tests require a total above 1e-3,
    // because two silent renderers would agree on every sample and prove nothing. A NaN in either
    // channel makes the sum NaN, and then that comparison fails as well.
    double energy() const {
        double e = 0;
        for (size_t i = 0; i < left.size(); ++i) e += double(left[i]) * left[i] + double(right[i]) * right[i];
        return e;
    }
    bool finite() const {
        for (size_t i = 0; i < left.size(); ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
        return true;
    }
    std::vector<float> left, right;
    float* p[2];
};

// The block chain stage by stage, each by its process(): what renderChain must give.
void chainByStages(ToneEngine& e, const ChannelState& first, float* left, float* right, int32_t frames) {
    const ProgramRecord& program = *e.program;
    for (int32_t f = 0; f < frames; ++f) left[f] = right[f] = left[f] * 0.5f;
    process(e.bandPass, right, frames);
    process(e.levelDelay, program.levelDelayTime > 0 ? right : left, frames);
    process(e.scanner, program.lfoDepth > 0 ? right : left, frames);
    for (int32_t f = 0; f < frames; ++f) left[f] += right[f] * static_cast<float>(program.bandMix) * 0.01f;
    process(e.highPass, left, frames);
    process(e.lowPass, left, frames);
    saturate(e.shaperTable, e.shaperSize, e.shaperDrive, left, frames);
    for (int32_t f = 0; f < frames; ++f) {
        right[f] = keepFinite(left[f] * first.panRight);
        left[f] = keepFinite(left[f] * first.panLeft);
    }
}

// The sample phase exactly as written, frame by frame with the voices inside, followed by the
// same block chain: the reference against which renderBlock is checked bit for bit.
void referenceRender(Instrument& instrument, float* left, float* right, int32_t frames) {
    ToneEngine& e = *instrument.engine;
    const ProgramRecord& program = *e.program;
    const int32_t n = e.tableLength;
    const float fn = static_cast<float>(n);
    auto ramp = [](float& value, float target, float& step) {
        if (step != 0.0f) {
            value += step;
            if ((step > 0.0f && value >= target) || (step < 0.0f && value <= target)) {
                value = target;
                step = 0.0f;
            }
        }
    };
    auto wrap = [fn](float& p) {
        if (p >= fn)
            p -= fn;
        else if (p < 0.0f)
            p += fn;
    };
    for (int32_t f = 0; f < frames; ++f) {
        ramp(e.volume, e.volumeTarget, e.volumeStep);
        ramp(e.bend, e.bendTarget, e.bendStep);
        float sum = 0.0f;
        for (int i = 0; i < kVoiceCount; ++i) {
            Voice& v = e.voices[i];
            if (v.state == Free) continue;
            LfoState& lfo = e.lfo[i];
            const float L = readTable(e.sineTable, n, lfo.phase);
            const float m = envelopeLevel(v, 2);
            const float M = readTable(e.waveB, n, v.phaseA);
            const float q = M * (static_cast<float>(program.modulation) * m) *
                                (static_cast<float>(program.lfoDepth) * L * 0.01f + 1.0f) +
                            v.phaseA;
            const float c1 = readTable(e.waveA, n, q);
            const float a = envelopeLevel(v, 0);
            const float c2 = readTable(e.waveA, n, v.phaseB);
            v.sampleCount += 1;
            sum += (c2 * a + a * c1) * static_cast<float>(v.velocity) * 0.007874016f;
            const float inc = e.phaseStep[v.key] * e.bend;
            const float p = envelopeLevel(v, 1);
            v.phaseA += p * inc;
            v.phaseB += (static_cast<float>(program.lfoDepth) * L * 2e-6f + 1.0f) * inc;
            wrap(v.phaseA);
            wrap(v.phaseB);
            if (v.state == Released && v.levels[0] == 0.0f) {
                v.state = Free;
                v.key = 0;
                v.releaseVelocity = 0;
                v.sampleCount = 0;
            }
            lfo.phase += lfo.increment;
            wrap(lfo.phase);
        }
        left[f] = sum * e.volume;
    }
    chainByStages(e, instrument.channels[0], left, right, frames);
}

// The renderer on one path, a test of its own for each (Automatic: the processor's choice); a
// path the processor lacks is skipped by name. The automatic choice is restored afterwards.
class RenderPath : public testing::TestWithParam<VoicePath> {
protected:
    void SetUp() override {
        if (!voicePathAvailable(GetParam())) GTEST_SKIP() << "the processor has no " << pathName(GetParam()) << " path";
        forceVoicePath(GetParam());
    }
    void TearDown() override { forceVoicePath(VoicePath::Automatic); }
};

INSTANTIATE_TEST_SUITE_P(Paths, RenderPath,
                         testing::Values(VoicePath::Automatic, VoicePath::Scalar, VoicePath::Baseline, VoicePath::Avx2,
                                         VoicePath::Avx512),
                         pathTestName);

// The body on the path of the test.
template <class Body>
void onThePath(Body body) {
    SCOPED_TRACE(testing::Message() << "path " << pathName(voicePathInUse()));
    body();
}

// Eight keys at step 0 take all eight voices, with velocities from 70 to 106. Ramps begin at step
// 3 and three releases at step 9, and the other steps only let the sound run on. The caller has to
// pass each step once and in order, before rendering that block.
void playPhrase(Instrument& instrument, int step) {
    const int16_t keys[] = {40, 47, 52, 56, 59, 64, 71, 76};
    if (step == 0)
        for (int16_t k : keys) handleMidi(instrument, kNoteOn, k, static_cast<int16_t>(30 + k));
    // handleMidi takes the ramp targets from the channel, not from the message bytes, so
    // bendFactor and ccVolume are set before the call. With the two lines swapped the ramp would
    // head for the old value.
    if (step == 3) {
        instrument.channels[0].bendFactor = 1.05f;
        handleMidi(instrument, kBend, 9000, 70);
        instrument.channels[0].ccVolume = 0.6f;
        handleMidi(instrument, kController, 7, 76);
    }
    if (step == 9)
        for (int16_t k : {40, 52, 59}) handleMidi(instrument, kNoteOff, k, 0);
}

}  // namespace

TEST_P(RenderPath, MatchesTheFrameByFrameReference) {
    onThePath([] {
        for (int program : {0, 6, 13, 15}) {
            TestInstrument fast{44100.0f}, plain{44100.0f};
            applyProgram(fast.instrument, program);
            applyProgram(plain.instrument, program);
            Stereo a(700), b(700);
            double energy = 0;
            for (int step = 0; step < 40; ++step) {
                playPhrase(fast.instrument, step);
                playPhrase(plain.instrument, step);
                renderBlock(fast.instrument, a.pointers(), 700);
                referenceRender(plain.instrument, b.left.data(), b.right.data(), 700);
                ASSERT_EQ(a.left, b.left) << "program " << program << " block " << step;
                ASSERT_EQ(a.right, b.right) << "program " << program << " block " << step;
                energy += a.energy();
            }
            EXPECT_GT(energy, 1e-3) << program;
        }
    });
}

namespace {

// A phrase that reaches the renderer's other paths: keys at both ends, soft and hard
// velocities, a key pressed again while it sounds, a ninth key, note-offs mid-sound, bend
// and volume ramps both ways, and the two program controllers.
void playWidePhrase(Instrument& instrument, int step) {
    switch (step) {
    case 0:
        // The odd keys 1 and 127 are struck at velocity 127, the even keys 40 and 64 at velocity
        // 1.
        for (int16_t k : {1, 40, 64, 127}) handleMidi(instrument, kNoteOn, k, static_cast<int16_t>(k % 2 ? 127 : 1));
        break;
    case 2:
        // Four voices already sound from step 0, so 47, 52, 59 and 71 take the last four and key
        // 76 finds none, like key 90 below.
        for (int16_t k : {47, 52, 59, 71, 76}) handleMidi(instrument, kNoteOn, k, static_cast<int16_t>(k + 40));
        handleMidi(instrument, kNoteOn, 90, 100);  // ninth key: no voice left
        break;
    case 4:
        instrument.channels[0].bendFactor = 0.94f;
        handleMidi(instrument, kBend, 0, 10);
        handleMidi(instrument, kNoteOn, 64, 90);  // again while held: released
        break;
    case 6:
        for (int16_t k : {1, 127, 52}) handleMidi(instrument, kNoteOff, k, 64);
        instrument.channels[0].ccVolume = 0.35f;
        handleMidi(instrument, kController, 7, 45);
        break;
    case 9:
        // Controller 20 at 127 sets modulation to 100, which sounding voices follow at once.
        // Controller 21 at 0 sets attack to -80, which is used when a note starts, so it has to
        // come before keys 30 and 100 to shorten their envelopes.
        handleMidi(instrument, kController, 20, 127);
        handleMidi(instrument, kController, 21, 0);
        for (int16_t k : {30, 100}) handleMidi(instrument, kNoteOn, k, 64);
        instrument.channels[0].bendFactor = 1.12f;
        handleMidi(instrument, kBend, 16383, 127);
        break;
    case 14:
        for (int16_t k : {40, 47, 59, 71, 76, 30, 100}) handleMidi(instrument, kNoteOff, k, 0);
        instrument.channels[0].ccVolume = 1.0f;
        handleMidi(instrument, kController, 7, 127);
        break;
    case 20:
        // Value 127 sets attack to 100, the other end of the range, so these three notes get
        // stretched envelopes where those of step 9 were shortened.
        handleMidi(instrument, kController, 21, 127);
        for (int16_t k : {33, 45, 57}) handleMidi(instrument, kNoteOn, k, 127);
        break;
    default: break;
    }
}

// Program edits that change which paths the voices and stages take.
enum class Edit {
    None,
    MainPathRouting,
    SplitRouting,  // level delay on the band path, scanner on the main path
    NoBandMix,     // scanner switched off, level delay on the band path
    NoLevelDelay,  // level delay switched off, scanner on the main path
    ExtremeScaling,
    SteepKeyTracking,
    CounterNearWrap,
    EdgesWhileHeld,
    SweepAtPeriodTop,  // a backward sweep that rounds up to the top of its period: tap 15 alone
    HugeVolume,        // a voice sum near the float limit: infinities and NaN through the chain
    FewKeysHeld,       // two keys with short envelopes, soon held: one or two voices in lanes
    LfoSteps,          // as FewKeysHeld, the held voices' LFOs stepping below, at and past one entry
    PhaseBOutside,     // one key with short envelopes, held, now and then its phase B alone put outside
    KeysInTurn,        // keys from low to high with short envelopes, one struck as the last is released
};

// Two keys with short envelopes, so that they soon hold their levels, one released midway:
// one or two voices in lanes, held and released.
void playFewKeys(Instrument& instrument, int step) {
    // The release at step 60 comes well after the 20 ms of attack, hold, decay and sustain set for
    // this edit: with blocks of 512 frames it falls at frame 30720. Both cases that use this
    // phrase run more than 60 blocks, 93 and 144, so it is reached.
    if (step == 0)
        for (int16_t k : {45, 69}) handleMidi(instrument, kNoteOn, k, 100);
    if (step == 60) handleMidi(instrument, kNoteOff, 69, 40);
}

// Keys from low to high, each held for 3000 frames and released as the next is struck (at the
// start of the sub-block of step, block frames long, in which its time comes): one or two
// voices in lanes whose phases move from about a quarter of an entry a frame to several (the
// reads of a step's frames through windows of the table, or not).
void playKeysInTurn(Instrument& instrument, int step, int32_t block) {
    const int16_t keys[] = {21, 28, 33, 40, 45, 50, 52, 57, 64, 76};
    const int64_t key = static_cast<int64_t>(step) * block / 3000;
    const bool due = step == 0 || key != static_cast<int64_t>(step - 1) * block / 3000;
    if (!due || key >= static_cast<int64_t>(std::size(keys))) return;
    if (key > 0) handleMidi(instrument, kNoteOff, keys[key - 1], 64);
    handleMidi(instrument, kNoteOn, keys[key], static_cast<int16_t>(60 + 6 * key));
}

// One case of the comparison with the reference: rate, program, sub-block length and edit.
struct Case {
    float rate;
    int program;
    int32_t block;
    Edit edit;
};

void matchTheReference(std::span<const Case> cases);

}  // namespace

// The same comparison over rates, programs, sub-block lengths (1 frame up to several ramp
// chunks) and edited programs: envelopes in every segment, released voices freed mid-block,
// negative time factors, a sample counter that wraps and phases at the edges of the tables
// take the renderer's other paths.
TEST_P(RenderPath, MatchesTheReferenceAcrossRatesProgramsAndBlockLengths) {
    const Case cases[] = {
        {44100.0f, 0, 1, Edit::None},
        {44100.0f, 1, 37, Edit::None},
        {44100.0f, 2, 512, Edit::None},
        {48000.0f, 3, 1500, Edit::None},
        {96000.0f, 4, 3000, Edit::None},
        {22050.0f, 5, 256, Edit::None},
        {48000.0f, 7, 700, Edit::None},
        {44100.0f, 8, 1024, Edit::None},
        {44100.0f, 9, 1025, Edit::None},
        {96000.0f, 10, 129, Edit::None},
        {44100.0f, 11, 64, Edit::None},
        {48000.0f, 12, 333, Edit::None},
        {44100.0f, 14, 2048, Edit::None},
        {44100.0f, 15, 100, Edit::None},
        {44100.0f, 0, 300, Edit::MainPathRouting},
        {48000.0f, 13, 450, Edit::MainPathRouting},
        {44100.0f, 1, 600, Edit::SplitRouting},
        {44100.0f, 4, 256, Edit::NoBandMix},
        {48000.0f, 5, 700, Edit::NoLevelDelay},
        {44100.0f, 7, 512, Edit::SweepAtPeriodTop},
        {44100.0f, 13, 300, Edit::HugeVolume},
        {44100.0f, 0, 1000, Edit::HugeVolume},
        {44100.0f, 6, 200, Edit::ExtremeScaling},
        {96000.0f, 1, 1000, Edit::ExtremeScaling},
        {44100.0f, 2, 400, Edit::SteepKeyTracking},
        {44100.0f, 3, 500, Edit::CounterNearWrap},
        {48000.0f, 13, 450, Edit::EdgesWhileHeld},
        {44100.0f, 13, 333, Edit::EdgesWhileHeld},
        {44100.0f, 0, 512, Edit::FewKeysHeld},
        {48000.0f, 13, 333, Edit::FewKeysHeld},
        {44100.0f, 0, 512, Edit::LfoSteps},
        {44100.0f, 0, 512, Edit::PhaseBOutside},
        {48000.0f, 13, 200, Edit::PhaseBOutside},
        {44100.0f, 0, 512, Edit::KeysInTurn},
    };
    matchTheReference(cases);
}

namespace {

// Each case rendered on the path in use against the reference, bit for bit, block by block, and
// the voices' state after it.
void matchTheReference(std::span<const Case> cases) {
    onThePath([&cases] {
        for (const Case& c : cases) {
            TestInstrument fast{c.rate}, plain{c.rate};
            for (TestInstrument* t : {&fast, &plain}) {
                applyProgram(t->instrument, c.program);
                ProgramRecord& p = t->program();
                if (c.edit == Edit::MainPathRouting) {
                    p.levelDelayTime = static_cast<int8_t>(-(p.levelDelayTime == 0 ? 60 : std::abs(p.levelDelayTime)));
                    p.lfoDepth = static_cast<int8_t>(-(p.lfoDepth == 0 ? 30 : std::abs(p.lfoDepth)));
                    p.bandMix = -45;
                } else if (c.edit == Edit::SplitRouting) {
                    p.levelDelayTime = static_cast<int8_t>(p.levelDelayTime == 0 ? 60 : std::abs(p.levelDelayTime));
                    p.lfoDepth = static_cast<int8_t>(-(p.lfoDepth == 0 ? 30 : std::abs(p.lfoDepth)));
                } else if (c.edit == Edit::NoBandMix) {
                    p.bandMix = 0;
                    p.levelDelayTime = static_cast<int8_t>(p.levelDelayTime == 0 ? 60 : std::abs(p.levelDelayTime));
                } else if (c.edit == Edit::NoLevelDelay) {
                    p.levelDelayTime = 0;
                    p.lfoDepth = static_cast<int8_t>(-(p.lfoDepth == 0 ? 30 : std::abs(p.lfoDepth)));
                } else if (c.edit == Edit::ExtremeScaling) {
                    p.attack = -80;
                    p.velocityTime = 100;
                    p.modulation = 100;
                    p.lfoDepth = 100;
                    p.sustain = -100;
                } else if (c.edit == Edit::SteepKeyTracking) {
                    for (EnvelopeSpec& e : p.envelopes) e.keyTracking = e.keyTracking >= 0 ? 100 : -128;
                } else if (c.edit == Edit::FewKeysHeld || c.edit == Edit::LfoSteps || c.edit == Edit::PhaseBOutside ||
                           c.edit == Edit::KeysInTurn) {
                    for (EnvelopeSpec& e : p.envelopes) {
                        e.attackMs = 2;
                        e.holdMs = 3;
                        e.decayMs = 5;
                        e.sustainMs = 10;
                        e.releaseMs = 40;
                    }
                }
                if (c.edit != Edit::None) applyProgram(t->instrument, -1);
                if (c.edit == Edit::HugeVolume) {
                    t->engine().volume = t->engine().volumeTarget = 3e38f;
                    t->engine().volumeStep = 0.0f;
                }
                if (c.edit == Edit::SweepAtPeriodTop) {
                    t->engine().scanner.scanPhase = 0.0f;
                    t->engine().scanner.scanIncrement = -1e-9f;
                }
            }
            const std::string what = "rate " + std::to_string(c.rate) + " program " + std::to_string(c.program) +
                                     " block " + std::to_string(c.block) + " edit " + std::to_string(int(c.edit));
            Stereo a(c.block), b(c.block);
            double energy = 0;
            const int blocks = static_cast<int>(std::max<int32_t>(24, 48000 / c.block));
            for (int step = 0; step < blocks; ++step) {
                for (TestInstrument* t : {&fast, &plain})
                    if (c.edit == Edit::FewKeysHeld || c.edit == Edit::LfoSteps)
                        playFewKeys(t->instrument, step);
                    else if (c.edit == Edit::KeysInTurn)
                        playKeysInTurn(t->instrument, step, c.block);
                    else if (c.edit == Edit::PhaseBOutside) {
                        if (step == 0) handleMidi(t->instrument, kNoteOn, 60, 100);
                    } else
                        playWidePhrase(t->instrument, step);
                // One sub-block that ends with the counter at its largest value (the reference's
                // counter must not overflow), then back to an ordinary count.
                if (c.edit == Edit::CounterNearWrap && (step == 3 || step == 4))
                    for (TestInstrument* t : {&fast, &plain})
                        for (Voice& v : t->engine().voices)
                            if (v.state != Free) v.sampleCount = step == 3 ? INT32_MAX - c.block : 5000;
                // Late in the phrase, while the envelopes hold: bend ramps, and now and then every
                // sounding voice's phases put where a read leaves its direct range (at N, at -0,
                // just below N, a few periods out), then back in range.
                const bool moveWhileHeld = c.edit == Edit::EdgesWhileHeld || c.edit == Edit::FewKeysHeld;
                if (moveWhileHeld && step >= 30 && step % 10 == 5)
                    for (TestInstrument* t : {&fast, &plain}) {
                        t->instrument.channels[0].bendFactor = step % 20 == 5 ? 1.03f : 0.98f;
                        handleMidi(t->instrument, kBend, static_cast<int16_t>(step % 20 == 5 ? 12000 : 5000), 64);
                    }
                if (moveWhileHeld && step >= 30 && step % 10 == 0)
                    for (TestInstrument* t : {&fast, &plain}) {
                        ToneEngine& e = t->engine();
                        const float n = static_cast<float>(e.tableLength);
                        const float edges[] = {n, -0.0f, std::nextafter(n, 0.0f), 3.0f * n + 0.5f, -2.5f * n};
                        for (int v = 0; v < kVoiceCount; ++v) {
                            if (e.voices[v].state == Free) continue;
                            e.voices[v].phaseA = edges[(step / 10 + v) % 5];
                            e.voices[v].phaseB = edges[(step / 10 + v + 1) % 5];
                            e.lfo[v].phase = edges[(step / 10 + v + 2) % 5];
                        }
                    }
                // Once the key holds, now and then its phase B alone where a read leaves its
                // direct range (phase A and the LFO phase stay in theirs).
                if (c.edit == Edit::PhaseBOutside && step >= 20 && step % 6 == 3)
                    for (TestInstrument* t : {&fast, &plain}) {
                        ToneEngine& e = t->engine();
                        const float n = static_cast<float>(e.tableLength);
                        const float edges[] = {n, -0.0f, 3.0f * n + 0.5f, -2.5f * n, std::nextafter(n, 0.0f)};
                        for (Voice& v : e.voices)
                            if (v.state != Free) v.phaseB = edges[(step / 6) % 5];
                    }
                // Once the voices hold: LFO steps whose frames read the same sine pair or the next
                // one, and steps that skip pairs.
                if (c.edit == Edit::LfoSteps && step >= 20 && step % 7 == 0)
                    for (TestInstrument* t : {&fast, &plain}) {
                        const float steps[] = {0.6f, std::nextafter(1.0f, 0.0f), 1.0f, 1.7f, 40.5f};
                        for (int v = 0; v < kVoiceCount; ++v) t->engine().lfo[v].increment = steps[(step / 7 + v) % 5];
                    }
                renderBlock(fast.instrument, a.pointers(), c.block);
                referenceRender(plain.instrument, b.left.data(), b.right.data(), c.block);
                ASSERT_EQ(a.left, b.left) << what << " step " << step;
                ASSERT_EQ(a.right, b.right) << what << " step " << step;
                energy += a.energy();
            }
            for (int v = 0; v < kVoiceCount; ++v) {
                const Voice& x = fast.engine().voices[v];
                const Voice& y = plain.engine().voices[v];
                EXPECT_EQ(x.state, y.state) << what << " voice " << v;
                EXPECT_EQ(x.sampleCount, y.sampleCount) << what << " voice " << v;
                EXPECT_EQ(x.phaseA, y.phaseA) << what << " voice " << v;
                EXPECT_EQ(x.phaseB, y.phaseB) << what << " voice " << v;
                EXPECT_EQ(fast.engine().lfo[v].phase, plain.engine().lfo[v].phase) << what << " voice " << v;
                for (int e = 0; e < kEnvelopesPerVoice; ++e) {
                    EXPECT_EQ(x.levels[e], y.levels[e]) << what << " voice " << v << " envelope " << e;
                    EXPECT_EQ(x.heldLevels[e], y.heldLevels[e]) << what << " voice " << v << " envelope " << e;
                }
            }
            EXPECT_GT(energy, 1e-3) << what;
        }
    });
}

// The renderer's few-voice forms forced on each path too (left to itself it takes them only on
// the automatic choice): one or two voices in lanes, each lane on its own.
class RenderFewVoicePath : public RenderPath {
protected:
    void SetUp() override {
        RenderPath::SetUp();
        forceFewVoiceForms(true);
    }
    void TearDown() override {
        forceFewVoiceForms(false);
        RenderPath::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, RenderFewVoicePath,
                         testing::Values(VoicePath::Scalar, VoicePath::Baseline, VoicePath::Avx2, VoicePath::Avx512),
                         pathTestName);

}  // namespace

// One or two keys held, released, moved to the edges of the tables, their LFOs stepping and
// bend ramps under way, keys from low to high, at sub-blocks that end within a step of the
// lanes' frames and across several chunks.
TEST_P(RenderFewVoicePath, MatchesTheReferenceWithOneOrTwoKeys) {
    const Case cases[] = {
        {44100.0f, 0, 512, Edit::FewKeysHeld},    {48000.0f, 13, 333, Edit::FewKeysHeld},
        {96000.0f, 6, 1500, Edit::FewKeysHeld},   {44100.0f, 0, 512, Edit::LfoSteps},
        {48000.0f, 15, 77, Edit::LfoSteps},       {44100.0f, 0, 512, Edit::PhaseBOutside},
        {48000.0f, 13, 200, Edit::PhaseBOutside}, {44100.0f, 0, 512, Edit::KeysInTurn},
        {48000.0f, 9, 1023, Edit::KeysInTurn},    {22050.0f, 13, 7, Edit::KeysInTurn},
    };
    matchTheReference(cases);
}

namespace {

// Eight voices on every factory program: keys struck and released at staggered frames, a ninth
// key, the same key struck again while it sounds, volume and bend ramps under way, the sample
// rate changed while voices sound, and sub-blocks of 1 to 4096 frames.
void playStaggered(TestInstrument& t, int step) {
    // One key is struck per step, with velocities rising from 40 to 117, so the voices are at
    // different points of their envelopes. The blocks differ in length, which puts these events at
    // uneven distances in time.
    Instrument& instrument = t.instrument;
    const int16_t keys[] = {36, 43, 48, 55, 60, 67, 72, 79};
    if (step < 8) handleMidi(instrument, kNoteOn, keys[step], static_cast<int16_t>(40 + 11 * step));
    if (step == 8) handleMidi(instrument, kNoteOn, 84, 100);  // ninth key: dropped
    if (step == 9) {
        handleMidi(instrument, kNoteOn, 48, 90);  // again while held
        instrument.channels[0].bendFactor = 1.06f;
        handleMidi(instrument, kBend, 12000, 90);
        instrument.channels[0].ccVolume = 0.5f;
        handleMidi(instrument, kController, 7, 64);
    }
    // Steps 10 to 13 release every second key: 43, 55, 67 and 79. Their neighbours 36 and 60 stay
    // held, so that step 15 can strike them again while they sound.
    if (step >= 10 && step < 14) handleMidi(instrument, kNoteOff, keys[2 * (step - 10) + 1], 30);
    if (step == 14) t.setRate(48000.0f);  // while voices sound
    if (step == 15)
        for (int16_t k : {36, 60, 91}) handleMidi(instrument, kNoteOn, k, 127);
    if (step == 17) {
        instrument.channels[0].bendFactor = 0.97f;
        handleMidi(instrument, kBend, 4000, 30);
        // Key 91 from step 15 is not in this list and gets no note-off, so the last blocks can mix
        // a held voice with released ones.
        for (int16_t k : keys) handleMidi(instrument, kNoteOff, k, 0);
    }
}

}  // namespace

TEST_P(RenderPath, EveryPathMatchesTheReferenceOnEveryProgram) {
    const int32_t blocks[] = {1,    7,  64,  333, 1024, 1025, 4096, 2,   511,  129,
                              3000, 17, 256, 800, 5,    2048, 100,  900, 1500, 40};
    onThePath([&blocks] {
        for (int program = 0; program < kBankSize; ++program) {
            TestInstrument fast{44100.0f}, plain{44100.0f};
            applyProgram(fast.instrument, program);
            applyProgram(plain.instrument, program);
            double energy = 0;
            int step = 0;
            for (int32_t block : blocks) {
                playStaggered(fast, step);
                playStaggered(plain, step);
                ++step;
                Stereo a(block), b(block);
                renderBlock(fast.instrument, a.pointers(), block);
                referenceRender(plain.instrument, b.left.data(), b.right.data(), block);
                ASSERT_EQ(a.left, b.left) << "program " << program << " step " << step << " block " << block;
                ASSERT_EQ(a.right, b.right) << "program " << program << " step " << step << " block " << block;
                energy += a.energy();
            }
            for (int v = 0; v < kVoiceCount; ++v) {
                EXPECT_EQ(fast.engine().voices[v].state, plain.engine().voices[v].state) << program << " voice " << v;
                EXPECT_EQ(fast.engine().voices[v].phaseA, plain.engine().voices[v].phaseA) << program << " voice " << v;
            }
            EXPECT_GT(energy, 1e-3) << program;
        }
    });
}

namespace {

// The block stages frame by frame, written out literally: the renderer's stages must give
// these bit patterns, NaN payloads included.
bool literalFlush(float x) {
    // True means the value is kept. Zero, magnitudes below 1e-25 and infinities fail one of the
    // limits, and NaN fails both comparisons, so the callers replace all of these by +0.
    const float m = std::fabs(x);
    return m >= 1e-25f && m <= std::numeric_limits<float>::max();
}

void literalBiquad(Biquad& f, float* buffer, int32_t count) {
    // Only x1 and y1 are tested in each frame, because x2 and y2 are filled from them after the
    // test. An overflowing y is therefore still written to the output once, but counts as 0 in the
    // next frame's feedback. The sum keeps this exact order of terms, and mix blends the filtered
    // value with the flushed input, not with the original one.
    for (int32_t n = 0; n < count; ++n) {
        const float x = literalFlush(buffer[n]) ? buffer[n] : 0.0f;
        f.x1 = literalFlush(f.x1) ? f.x1 : 0.0f;
        f.y1 = literalFlush(f.y1) ? f.y1 : 0.0f;
        const float y = f.mix * (f.b1 * f.x1 + f.b0 * x + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2) + (1.0f - f.mix) * x;
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        buffer[n] = y;
    }
}

void literalLevelDelay(LevelDelay& d, float* buffer, int32_t count) {
    // levelSum is the running sum of magnitudes in the ring: the oldest entry is taken out before
    // it is overwritten and the new one added. Non-finite input is stored as 0, so the ring itself
    // stays finite. The mean level chooses where to read: with length 441, position 300 and mean
    // 0.5, r is 300 + 220 = 520, which wraps to 79, written 221 frames ago.
    for (int32_t n = 0; n < count; ++n) {
        const float x = std::isfinite(buffer[n]) ? buffer[n] : 0.0f;
        d.levelSum -= std::fabs(d.buffer[d.position]);
        d.buffer[d.position] = x;
        d.levelSum += std::fabs(x);
        float mean = d.levelSum * d.inverseLength;
        if (mean > 1.0f) mean = 1.0f;  // min(mean, 1); may be a little below 0
        float r = static_cast<float>(d.position) + mean * static_cast<float>(d.length - 1);
        if (r >= static_cast<float>(d.length)) r -= static_cast<float>(d.length);
        if (r <= -1.0f || std::isnan(r)) r = static_cast<float>(d.position);  // would read outside
        // For r between -1 and 0 truncation gives 0, so i is a valid index and the fraction is
        // negative: r = -0.3 extends the line through the first two entries backwards. The case
        // arises when rounding in the running sum leaves the mean slightly below zero at position
        // 0.
        const int32_t i = truncToInt(r);
        const int32_t next = i + 1 < d.length ? i + 1 : 0;
        const float y = (d.buffer[next] - d.buffer[i]) * (r - static_cast<float>(i)) + d.buffer[i];
        buffer[n] = y * d.mix + (1.0f - d.mix) * x;
        d.position = d.position + 1 == d.length ? 0 : d.position + 1;
    }
    // Large finite samples can push the sum to infinity, and subtracting from it never makes it
    // finite again. It is rebuilt from the ring at the end of the call, not in the frame where it
    // happens, so the block length influences the output and both forms must be called with the
    // same one.
    if (!std::isfinite(d.levelSum)) {
        d.levelSum = 0.0f;
        for (int32_t j = 0; j < d.length; ++j) d.levelSum += std::fabs(d.buffer[j]);
    }
}

void literalScanner(Scanner& s, float* buffer, int32_t count) {
    const float pi = 3.14159265358979f;
    // The phase is spread over 15 gaps between taps, and the two neighbours are blended with
    // raised-cosine weights that add up to 1. Phase 0.5 gives b = 7.5, so taps 7 and 8 count half
    // each. Phase 1 gives b = 15: tap 15 has weight 1 and the second condition drops the tap above
    // it.
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        s.line[s.writeIndex] = x;
        const float b = s.scanPhase * 15.0f;
        const int32_t m = truncToInt(b);
        const float f = b - static_cast<float>(m);
        auto tap = [&](int32_t t) {
            // The write index moves downwards, so adding an offset goes back in time by that many
            // samples. One subtraction is enough to wrap as long as the offset is not longer than
            // the line.
            const int32_t index = s.writeIndex + s.taps[t];
            return s.line[index >= s.lineLength ? index - s.lineLength : index];
        };
        float sum = 0.0f;
        if (m >= 0 && m < kScannerTaps) sum = (1.0f + cosine(pi * f)) * 0.5f * tap(m);
        if (m >= -1 && m < kScannerTaps - 1)
            sum += (1.0f + cosine(pi * (static_cast<float>(m + 1) - b))) * 0.5f * tap(m + 1);
        buffer[n] = (1.0f - s.wetMix) * x + sum * s.wetMix;
        s.scanPhase += s.scanIncrement;
        if (s.scanPhase >= s.scanPeriod)
            s.scanPhase -= s.scanPeriod;
        else if (s.scanPhase < 0.0f)
            s.scanPhase += s.scanPeriod;
        s.writeIndex = s.writeIndex - 1 < 0 ? s.lineLength - 1 : s.writeIndex - 1;
    }
}

void literalSaturate(const ToneEngine& e, float* buffer, int32_t count) {
    // u is the table position for the magnitude of the driven input, and it reaches the table size
    // at a magnitude of about 6.67. From the last two entries on, their slope is extended in a
    // straight line, so an input of 40 at drive 1, six table lengths out, still gets a value.
    const int32_t size = e.shaperSize;
    const float* t = e.shaperTable;
    for (int32_t n = 0; n < count; ++n) {
        const float x = buffer[n];
        const float u = std::fabs(x * e.shaperDrive) * 0.15f * static_cast<float>(size);
        const int32_t i = truncToInt(u);
        const float y = i < size - 2 ? t[i] + (t[i + 1] - t[i]) * (u - static_cast<float>(i))
                                     : t[size - 1] + (t[size - 1] - t[size - 2]) * (u - static_cast<float>(size - 1));
        // The sign follows the input, not the drive, so drive -2 gives the same output as drive 2.
        // -0 counts as positive here, while NaN fails the comparison and takes the negated branch,
        // which matters because sign bits are compared.
        buffer[n] = x >= 0.0f ? y : -y;
    }
}

// Bit patterns of a buffer, so that NaNs compare too.
std::vector<uint32_t> bitsOf(const std::vector<float>& v) {
    // Copying the bytes is the defined way to see a float's pattern. Besides NaNs, this tells -0
    // from +0, which a comparison of floats would treat as equal.
    std::vector<uint32_t> bits(v.size());
    std::memcpy(bits.data(), v.data(), v.size() * sizeof(float));
    return bits;
}

// Signal with everything a stage may meet: a loud swept sine, silence, tiny and subnormal
// values, values beyond the shaper table, NaN, infinities and signed zeros.
std::vector<float> stageInput(int32_t frames, uint32_t seed) {
    // The values depend only on the seed and the index, so calling it again with the same
    // arguments gives the same signal; the lane check relies on this. Remainders 0 to 7 of 97 pick
    // a special value, about one sample in twelve.
    std::vector<float> v(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
        float x = std::sin(static_cast<float>(i) * 0.01f * (1.0f + static_cast<float>(i) * 1e-4f)) * 3.0f + noise;
        switch ((seed >> 3) % 97) {
        case 0: x = std::numeric_limits<float>::quiet_NaN(); break;
        case 1: x = std::numeric_limits<float>::infinity(); break;
        case 2: x = -std::numeric_limits<float>::infinity(); break;
        case 3: x = 1e-30f; break;
        case 4: x = -1e-40f; break;
        case 5: x = -0.0f; break;
        case 6: x = 40.0f; break;
        case 7: x = -3e38f; break;
        default: break;
        }
        // The last 99 samples of each thousand are silent and override the special values. Buffers
        // shorter than 902 samples, such as those from blocks of 1 and 100 frames, contain no such
        // stretch.
        if (i % 1000 > 900) x = 0.0f;
        v[static_cast<size_t>(i)] = x;
    }
    return v;
}

}  // namespace

TEST(Render, BlockStagesMatchTheirLiteralForms) {
    for (float rate : {44100.0f, 96000.0f}) {
        for (int program : {0, 6, 13}) {
            TestInstrument t{rate};
            applyProgram(t.instrument, program);
            ToneEngine& e = t.engine();
            for (int32_t block : {1, 100, 512, 2000}) {
                const std::string what = "rate " + std::to_string(rate) + " program " + std::to_string(program) +
                                         " block " + std::to_string(block);
                for (Biquad* f : {&e.bandPass, &e.highPass, &e.lowPass}) {
                    Biquad fast = *f, plain = *f;
                    // A stored input below the flush limit, met by a silent first frame, so
                    // that it would show in the first output.
                    fast.x1 = plain.x1 = 1e-27f;
                    fast.x2 = plain.x2 = fast.y1 = plain.y1 = fast.y2 = plain.y2 = 0.0f;
                    std::vector<float> a = stageInput(block * 3, 7u);
                    a[0] = 0.0f;
                    std::vector<float> b = a;
                    for (int32_t first = 0; first < block * 3; first += block) {
                        process(fast, a.data() + first, block);
                        literalBiquad(plain, b.data() + first, block);
                    }
                    ASSERT_EQ(bitsOf(a), bitsOf(b)) << what;
                    EXPECT_EQ(fast.x1, plain.x1);
                    EXPECT_EQ(fast.x2, plain.x2);
                    EXPECT_EQ(fast.y1, plain.y1);
                    EXPECT_EQ(fast.y2, plain.y2);
                }
                {
                    // The high-pass and low-pass in one loop, as the renderer runs them.
                    Biquad fastHigh = e.highPass, fastLow = e.lowPass, plainHigh = e.highPass, plainLow = e.lowPass;
                    fastHigh.x1 = plainHigh.x1 = 1e-27f;
                    std::vector<float> a = stageInput(block * 3, 5u);
                    a[0] = 0.0f;
                    std::vector<float> b = a;
                    for (int32_t first = 0; first < block * 3; first += block) {
                        processCascade(fastHigh, fastLow, a.data() + first, block);
                        literalBiquad(plainHigh, b.data() + first, block);
                        literalBiquad(plainLow, b.data() + first, block);
                    }
                    ASSERT_EQ(bitsOf(a), bitsOf(b)) << what << " cascade";
                    EXPECT_EQ(fastLow.y1, plainLow.y1);
                    EXPECT_EQ(fastLow.y2, plainLow.y2);
                    EXPECT_EQ(fastHigh.x1, plainHigh.x1);
                }
                for (int32_t length : {1, 2, 7, 441}) {
                    std::vector<float> heldA(static_cast<size_t>(length), 0.0f), heldB = heldA;
                    LevelDelay fast{heldA.data(), 0.0f, 1.0f / static_cast<float>(length), length, 0, 0.5f, 1.0f};
                    LevelDelay plain = fast;
                    plain.buffer = heldB.data();
                    std::vector<float> a = stageInput(block * 3, 11u), b = a;
                    for (int32_t first = 0; first < block * 3; first += block) {
                        process(fast, a.data() + first, block);
                        literalLevelDelay(plain, b.data() + first, block);
                    }
                    ASSERT_EQ(bitsOf(a), bitsOf(b)) << what << " length " << length;
                    EXPECT_EQ(fast.levelSum, plain.levelSum) << what;
                    EXPECT_EQ(fast.position, plain.position) << what;
                    EXPECT_EQ(heldA, heldB) << what;
                }
                if (e.scanner.preparedRate != 0.0f) {
                    for (float increment : {e.scanner.scanIncrement, 0.0f, 0.013f}) {
                        std::vector<float> lineA(e.scanner.line, e.scanner.line + e.scanner.lineCapacity),
                            lineB = lineA;
                        Scanner fast = e.scanner;
                        fast.line = lineA.data();
                        fast.scanIncrement = increment;
                        fast.scanPhase = 0.9f;
                        fast.wetMix = 0.7f;
                        Scanner plain = fast;
                        plain.line = lineB.data();
                        std::vector<float> a = stageInput(block * 3, 13u), b = a;
                        for (int32_t first = 0; first < block * 3; first += block) {
                            process(fast, a.data() + first, block);
                            literalScanner(plain, b.data() + first, block);
                        }
                        ASSERT_EQ(bitsOf(a), bitsOf(b)) << what << " increment " << increment;
                        EXPECT_EQ(fast.scanPhase, plain.scanPhase) << what;
                        EXPECT_EQ(fast.writeIndex, plain.writeIndex) << what;
                    }
                }
                for (float drive : {1.0f, 0.3f, -2.0f}) {
                    e.shaperDrive = drive;
                    std::vector<float> a = stageInput(block, 17u), b = a;
                    saturate(e.shaperTable, e.shaperSize, e.shaperDrive, a.data(), block);
                    literalSaturate(e, b.data(), block);
                    ASSERT_EQ(bitsOf(a), bitsOf(b)) << what << " drive " << drive;
                    // Each lane form the processor has, whichever saturate() chose.
                    const SaturationRun run = startRun(e.shaperTable, e.shaperSize, e.shaperDrive);
                    const std::vector<float> in = stageInput(block, 17u);
                    for (VoicePath path : {VoicePath::Baseline, VoicePath::Avx2, VoicePath::Avx512}) {
                        if (!voicePathAvailable(path)) continue;  // the table walk names a skipped path
                        std::vector<float> c(in.size());
                        kSaturateForms.of(path)(run, in.data(), c.data(), block);
                        ASSERT_EQ(bitsOf(c), bitsOf(b)) << what << " drive " << drive;
                    }
                    // The chain's own forms of the clipper (the AVX-512 one reads its table by
                    // permutes).
                    for (VoicePath path : {VoicePath::Baseline, VoicePath::Avx2, VoicePath::Avx512}) {
                        if (!voicePathAvailable(path)) continue;
                        std::vector<float> c(in.size());
                        kChainLaneForms.of(path)->saturate(run, in.data(), c.data(), block);
                        ASSERT_EQ(bitsOf(c), bitsOf(b)) << what << " drive " << drive << " " << pathName(path);
                    }
                }
                e.shaperDrive = 1.0f;
            }
        }
    }
}

// The chain's filters run a pass behind one another, the low-pass two frames behind the
// high-pass, and each run is redone exactly when a flush would change a value. Filters left
// in silence with histories near the flush limit meet it mid-run (each filter in turn, the
// low-pass also in its first two frames of a sub-block and its last two), and single tiny,
// signed-zero, huge and NaN inputs fall on the first frames, the run edges and the last frames
// of a sub-block: the chain gives the bits of its stages one after another.
TEST(Render, ChainMatchesItsStagesAcrossRunEdgesAndFlushes) {
    const int32_t blocks[] = {1, 2, 3, 127, 128, 129, 130, 255, 258, 512, 700};
    for (int program : {0, 6, 13}) {
        TestInstrument fast{44100.0f}, plain{44100.0f};
        applyProgram(fast.instrument, program);
        applyProgram(plain.instrument, program);
        const ChannelState& channel = fast.instrument.channels[0];
        uint32_t seed = 3u;
        double energy = 0;
        for (int step = 0; step < 120; ++step) {
            const int32_t frames = blocks[step % 11];
            std::vector<float> a(static_cast<size_t>(frames)), ar(a.size()), b(a.size()), br(a.size());
            const bool burst = step % 30 < 6;
            for (int32_t n = 0; n < frames; ++n) {
                seed = seed * 1664525u + 1013904223u;
                a[n] = burst ? std::sin(static_cast<float>(n) * 0.05f) * 0.7f +
                                   static_cast<float>(seed >> 8) * (0.2f / 16777216.0f)
                             : 0.0f;
            }
            const float specials[] = {1e-30f, -0.0f, 3e38f, std::numeric_limits<float>::quiet_NaN(), -1e-40f};
            // The chain's runs are evened out over the sub-block in steps of 16 frames (129: 80
            // and 49; 258: 96, 96 and 66): their edges too.
            const int32_t runs = (frames + 127) / 128, even = (frames + runs - 1) / runs,
                          edge = runs <= 1 ? frames : (even + 15) / 16 * 16;
            if (step % 4 == 3)
                for (int32_t n : {0, 1, 2, 126, 127, 128, 129, 130, frames - 3, frames - 2, frames - 1, edge - 2,
                                  edge - 1, edge, edge + 1, 2 * edge - 1, 2 * edge})
                    if (n >= 0 && n < frames) a[n] = specials[(step / 4 + n) % 5];
            // Now and then, in silence, filter histories a little above the flush limit: each
            // filter's sums cross it somewhere in a run (or at once, from a -0).
            if (!burst && step % 5 == 2)
                for (TestInstrument* t : {&fast, &plain}) {
                    ToneEngine& e = t->engine();
                    if (e.scanner.line != nullptr)
                        std::fill(e.scanner.line, e.scanner.line + e.scanner.lineCapacity, 0.0f);
                    if (e.levelDelay.buffer != nullptr)
                        std::fill(e.levelDelay.buffer, e.levelDelay.buffer + e.levelDelay.length, 0.0f);
                    e.levelDelay.levelSum = 0.0f;
                    for (Biquad* f : {&e.bandPass, &e.highPass, &e.lowPass}) f->x1 = f->x2 = f->y1 = f->y2 = 0.0f;
                    Biquad* filters[] = {&e.bandPass, &e.highPass, &e.lowPass};
                    const float starts[] = {1e-22f, 4e-25f, 1e-23f, -1e-24f};
                    filters[(step / 5) % 3]->y1 = starts[(step / 15) % 4];
                }
            b = a;
            renderChain(fast.engine(), channel, a.data(), ar.data(), frames);
            chainByStages(plain.engine(), plain.instrument.channels[0], b.data(), br.data(), frames);
            ASSERT_EQ(bitsOf(a), bitsOf(b)) << "program " << program << " step " << step << " frames " << frames;
            ASSERT_EQ(bitsOf(ar), bitsOf(br)) << "program " << program << " step " << step << " frames " << frames;
            for (float v : a) energy += double(v) * v;
        }
        EXPECT_GT(energy, 1e-3) << program;
        EXPECT_EQ(fast.engine().lowPass.y1, plain.engine().lowPass.y1);
        EXPECT_EQ(fast.engine().highPass.x1, plain.engine().highPass.x1);
    }
}

namespace {

// A table read written out as the rule says, against readTable's shortcuts for phases in
// range, within one period of it, and far outside.
float literalRead(const float* table, int32_t n, float phase) {
    // After wrapping, the phase lies in one period, and the entry after the last is the first. For
    // n = 220 a phase of 219.5 gives j = 219 and next = 0, so the result is halfway between those
    // two.
    const float p = wrapTablePhase(phase, n);
    const int32_t j = static_cast<int32_t>(p);
    const int32_t next = j + 1 == n ? 0 : j + 1;
    return (table[next] - table[j]) * (p - static_cast<float>(j)) + table[j];
}

}  // namespace

TEST(Render, TableReadShortcutsMatchTheWrappedRead) {
    for (int32_t n : {1, 2, 3, 220, 441, 960}) {
        std::vector<float> table(static_cast<size_t>(n));
        // The sine does not fit a whole number of times into the tables, so beyond n = 1 the last
        // entry does not lead smoothly into the first. A shortcut that picks the wrong neighbour
        // at the seam gives a clearly different value.
        for (int32_t i = 0; i < n; ++i) table[static_cast<size_t>(i)] = std::sin(static_cast<float>(i) * 0.37f) * 0.9f;
        const float fn = static_cast<float>(n);
        // The values surround each point where a shortcut could change: from N - 1 on the
        // neighbour is the first entry, at N the phase leaves the period, and at 2N and -N one
        // correction no longer suffices. Non-finite phases must also end at the same entry in both
        // forms.
        const float phases[] = {0.0f,
                                -0.0f,
                                0.5f,
                                fn - 1.0f,
                                std::nextafter(fn - 1.0f, 0.0f),
                                fn - 0.5f,
                                std::nextafter(fn, 0.0f),
                                fn,
                                fn + 0.25f,
                                2.0f * fn - 0.125f,
                                2.0f * fn,
                                -1e-9f,
                                -0.5f,
                                -fn,
                                -fn - 0.5f,
                                70.0f * fn + 0.5f,
                                -70.0f * fn,
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity()};
        for (float phase : phases) {
            const float fast = readTable(table.data(), n, phase), plain = literalRead(table.data(), n, phase);
            uint32_t x, y;
            std::memcpy(&x, &fast, 4);
            std::memcpy(&y, &plain, 4);
            EXPECT_EQ(x, y) << "n " << n << " phase " << phase;
        }
    }
}

TEST(Render, SilenceRules) {
    // Before any sample rate: zeros, and nothing moves.
    TestInstrument cold;
    handleMidi(cold.instrument, kNoteOn, 60, 100);
    Stereo s(64);
    // A value other than zero shows that the renderer writes the silence itself and does not
    // merely leave the buffers alone.
    s.left.assign(64, 7.0f);
    s.right.assign(64, 7.0f);
    renderBlock(cold.instrument, s.pointers(), 64);
    EXPECT_EQ(s.energy(), 0.0);
    EXPECT_EQ(cold.engine().voices[0].sampleCount, 0);

    TestInstrument t{44100.0f};
    // frames <= 0 leaves buffers and state alone.
    handleMidi(t.instrument, kNoteOn, 60, 100);
    s.left.assign(64, 7.0f);
    renderBlock(t.instrument, s.pointers(), 0);
    renderBlock(t.instrument, s.pointers(), -5);
    EXPECT_EQ(s.left[0], 7.0f);
    EXPECT_EQ(t.engine().voices[0].sampleCount, 0);

    // Note-on and note-off before the first sample: freed at once, silence.
    handleMidi(t.instrument, kNoteOff, 60, 0);
    // The release starts from an amplitude that never rose, so the level is 0 in the first frame
    // and the voice is freed there.
    renderBlock(t.instrument, s.pointers(), 64);
    EXPECT_EQ(t.engine().voices[0].state, Free);
    EXPECT_EQ(t.engine().voices[0].key, 0);
    EXPECT_EQ(s.energy(), 0.0);

    // A held voice whose amplitude level is 0 is never freed.
    EnvelopeSpec& amp = t.program().envelopes[0];
    // Set before the note-on, because the levels are scaled into the voice's stages when a note
    // starts; editing the program later would not change this voice. Voice 0 is free again, so key
    // 62 takes it.
    amp.startLevel = amp.peakLevel = amp.decayLevel = amp.sustainLevel = 0;
    handleMidi(t.instrument, kNoteOn, 62, 100);
    for (int i = 0; i < 10; ++i) renderBlock(t.instrument, s.pointers(), 64);
    EXPECT_EQ(t.engine().voices[0].state, Held);
}

TEST(Render, NonFiniteValuesNeverReachTheHost) {
    TestInstrument t{44100.0f};
    ToneEngine& e = t.engine();
    t.program().levelDelayTime = -100;  // level delay on the main path
    t.program().lfoDepth = -20;         // scanner on the main path
    applyProgram(t.instrument, -1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t i = 0; i < e.tableLength; i += 7) e.waveA[i] = (i / 7) % 2 ? nan : 1e30f;
    fillPeriodPairs(e.waveA, e.tableLength, tablePairs(e.waveA, e.waveCapacity));  // as a build would
    handleMidi(t.instrument, kNoteOn, 60, 127);
    handleMidi(t.instrument, kNoteOn, 72, 127);
    Stereo s(512);
    for (int i = 0; i < 20; ++i) {
        renderBlock(t.instrument, s.pointers(), 512);
        ASSERT_TRUE(s.finite()) << i;
        for (size_t j = 0; j < 512; ++j) ASSERT_FALSE(std::fpclassify(s.left[j]) == FP_SUBNORMAL);
    }
    EXPECT_GE(e.levelDelay.position, 0);
    EXPECT_LT(e.levelDelay.position, e.levelDelay.length);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator sees every malloc, calloc and operator new of the process.
TEST(Render, AudioPathAllocatesNothing) {
    TestInstrument t{44100.0f};
    Stereo s(1024);
    ASSERT_TRUE(allocation_count::installed());
    allocation_count::all = 0;
    for (VoicePath path :
         {VoicePath::Automatic, VoicePath::Scalar, VoicePath::Baseline, VoicePath::Avx2, VoicePath::Avx512}) {
        forceVoicePath(path);
        for (int step = 0; step < 30; ++step) {
            playPhrase(t.instrument, step);
            renderBlock(t.instrument, s.pointers(), 1024);
        }
    }
    forceVoicePath(VoicePath::Automatic);
    const int counted = allocation_count::all.load();
    std::vector<int> probe(3);  // the hook itself works
    const int afterProbe = allocation_count::all.load();
    EXPECT_EQ(counted, 0);
    EXPECT_GT(afterProbe, counted);
}

namespace {
// The host's side of the plug-in interface: it reports version 2400 and answers every other
// request with 0.
intptr_t answerVersion(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}
}  // namespace

// The effect's audio thread as hosts drive it: event lists of up to 8192 events (notes,
// controllers 20 and 21, volume, bend), blocks, and every parameter changed between blocks,
// "Window" included. Beyond 8192 events the queue grows as it always did.
TEST(Render, EffectAudioThreadAllocatesNothing) {
    constexpr int32_t kMost = 8192, kFrames = 512;
    auto effect = std::make_unique<qelVst>(answerVersion);
    effect->setSampleRate(44100.0f);
    effect->resume();
    std::vector<vst::VstMidiEvent> events(kMost + 808);
    std::vector<unsigned char> list(offsetof(vst::VstEvents, events) + events.size() * sizeof(vst::VstEvent*));
    auto* header = reinterpret_cast<vst::VstEvents*>(list.data());
    auto** entries = reinterpret_cast<vst::VstEvent**>(list.data() + offsetof(vst::VstEvents, events));
    for (size_t i = 0; i < events.size(); ++i) {
        static const uint8_t kKinds[6][2] = {{0x90, 40}, {0x80, 40}, {0xB0, 20}, {0xB0, 21}, {0xB0, 7}, {0xE0, 3}};
        vst::VstMidiEvent& e = events[i];
        std::memset(&e, 0, sizeof e);
        e.type = vst::kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = static_cast<int32_t>(i % kFrames);
        e.midiData[0] = static_cast<char>(kKinds[i % 6][0]);
        e.midiData[1] =
            static_cast<char>(kKinds[i % 6][0] == 0x90 || kKinds[i % 6][0] == 0x80 ? 40 + i % 30 : kKinds[i % 6][1]);
        e.midiData[2] = static_cast<char>(kKinds[i % 6][0] == 0x80 ? 0 : 1 + i % 127);
        entries[i] = reinterpret_cast<vst::VstEvent*>(&e);
    }
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};

    ASSERT_TRUE(allocation_count::installed());
    allocation_count::all = 0;
    for (int step = 0; step < 24; ++step) {
        header->numEvents = step == 0 ? kMost : 1 + (step * 2741) % kMost;
        effect->processEvents(header);
        effect->processReplacing(nullptr, outputs, kFrames);
        for (int32_t p = 0; p < 6; ++p)
            effect->setParameter(p, std::fmod(0.173f * static_cast<float>(step) + 0.31f * static_cast<float>(p), 1.0f));
    }
    const int counted = allocation_count::all.load();
    EXPECT_EQ(counted, 0);
    EXPECT_EQ(effect->core.eventQueue.capacity, kMost);

    header->numEvents = static_cast<int32_t>(events.size());
    effect->processEvents(header);
    EXPECT_EQ(effect->core.eventQueue.capacity, static_cast<int32_t>(events.size()) + 32);
    effect->processReplacing(nullptr, outputs, kFrames);
    EXPECT_EQ(effect->core.eventQueue.count, 0);
}
#endif

namespace {

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

constexpr int32_t kSilenceBlocks[] = {512, 300, 1024, 64, 777, 1};

// A phrase with silences in it: chords struck and released, with volume and bend ramps that
// run on into the silence; then, each in a gap long enough for the chain to settle, a pan
// change, a volume ramp, a short note, a program change and a parameter change; notes again.
// Returns whether the step's events came while the chain should be settled.
bool playSilences(TestInstrument& t, int step, int otherProgram) {
    Instrument& instrument = t.instrument;
    switch (step) {
    case 0:
        for (int16_t k : {40, 52, 59, 64}) handleMidi(instrument, kNoteOn, k, 100);
        return false;
    case 8:
        for (int16_t k : {40, 52, 59, 64}) handleMidi(instrument, kNoteOff, k, 0);
        instrument.channels[0].ccVolume = 0.5f;
        handleMidi(instrument, kController, 7, 64);
        instrument.channels[0].bendFactor = 1.02f;
        handleMidi(instrument, kBend, 9000, 70);
        return false;
    case 50:
        instrument.channels[0].panLeft = 0.75f;
        instrument.channels[0].panRight = 1.0f;
        return true;
    case 55:
        instrument.channels[0].ccVolume = 1.0f;
        handleMidi(instrument, kController, 7, 127);
        return true;
    case 65: handleMidi(instrument, kNoteOn, 71, 90); return true;
    case 67: handleMidi(instrument, kNoteOff, 71, 0); return false;
    case 110: applyProgram(instrument, otherProgram); return true;
    case 150: applyParameter(instrument, 4, 0.3f); return true;
    case 190:
        for (int16_t k : {45, 57, 69}) handleMidi(instrument, kNoteOn, k, 110);
        return true;
    case 196:
        for (int16_t k : {45, 57, 69}) handleMidi(instrument, kNoteOff, k, 0);
        return false;
    default: return false;
    }
}

}  // namespace

// The phrase with silences on every path against the frame-by-frame reference, bit for bit:
// a program whose level delay holds several entries and one without a level delay (the
// scanner sounds in both). Every event in a gap must find the chain settled.
TEST_P(RenderPath, SilencesInAPhraseMatchTheReference) {
    constexpr int kSteps = 210;
    for (const auto& [program, otherProgram] : {std::pair{15, 10}, std::pair{2, 0}}) {
        TestInstrument plain{44100.0f};
        applyProgram(plain.instrument, program);
        std::vector<std::vector<float>> wantLeft, wantRight;
        for (int step = 0; step < kSteps; ++step) {
            playSilences(plain, step, otherProgram);
            const int32_t frames = kSilenceBlocks[step % 6];
            Stereo b(frames);
            referenceRender(plain.instrument, b.left.data(), b.right.data(), frames);
            wantLeft.push_back(b.left);
            wantRight.push_back(b.right);
        }
        onThePath([&] {
            TestInstrument fast{44100.0f};
            applyProgram(fast.instrument, program);
            int settledBlocks = 0;
            for (int step = 0; step < kSteps; ++step) {
                const bool settled = chainSettled(fast.engine());
                if (playSilences(fast, step, otherProgram)) {
                    ASSERT_TRUE(settled) << "program " << program << " step " << step;
                }
                settledBlocks += chainSettled(fast.engine());
                const int32_t frames = kSilenceBlocks[step % 6];
                Stereo a(frames);
                renderBlock(fast.instrument, a.pointers(), frames);
                ASSERT_TRUE(sameBits(a.left, wantLeft[static_cast<size_t>(step)]))
                    << "program " << program << " step " << step;
                ASSERT_TRUE(sameBits(a.right, wantRight[static_cast<size_t>(step)]))
                    << "program " << program << " step " << step;
            }
            EXPECT_GT(settledBlocks, kSteps / 2) << "program " << program;
        });
    }
}

// Every factory program at two rates, settled against an instance forced to work in full, bit
// for bit: silence from the start, a note, its release rung out until the chain settles (or a
// time limit: some programs' filters keep a cycle near 1e-24 going), sub-blocks of 1 to 2048
// frames, then a note through the scanner's sweep again; and the state that moves in silence.
TEST(Render, SettledMatchesFullWorkOnEveryProgram) {
    for (float rate : {44100.0f, 96000.0f}) {
        int settledAfterNotes = 0;
        for (int program = 0; program < kBankSize; ++program) {
            TestInstrument settled{rate}, full{rate};
            forceFullWork(full.engine(), true);
            bool settledFromLoad = false, settledAfterNote = false;
            int after = -1;  // blocks rendered since the release settled
            for (int step = 0; after < 12; ++step) {
                const std::string what = "rate " + std::to_string(rate) + " program " + std::to_string(program) +
                                         " step " + std::to_string(step);
                for (TestInstrument* t : {&settled, &full}) {
                    if (step == 0) applyProgram(t->instrument, program);
                    if (step == 3)
                        for (int16_t k : {48, 67}) handleMidi(t->instrument, kNoteOn, k, 100);
                    if (step == 9)
                        for (int16_t k : {48, 67}) handleMidi(t->instrument, kNoteOff, k, 0);
                    if (after == 8) handleMidi(t->instrument, kNoteOn, 60, 100);
                }
                const int32_t frames = kSilenceBlocks[step % 6] * (step % 7 == 6 ? 2 : 1);
                Stereo a(frames), b(frames);
                renderBlock(settled.instrument, a.pointers(), frames);
                renderBlock(full.instrument, b.pointers(), frames);
                ASSERT_TRUE(sameBits(a.left, b.left)) << what;
                ASSERT_TRUE(sameBits(a.right, b.right)) << what;
                ASSERT_FALSE(chainSettled(full.engine()));
                if (step == 2) settledFromLoad = chainSettled(settled.engine());
                if (step > 9 && after < 0 && (chainSettled(settled.engine()) || step == 160)) {
                    settledAfterNote = chainSettled(settled.engine());
                    after = 0;
                }
                if (after >= 0) ++after;
            }
            const ToneEngine& x = settled.engine();
            const ToneEngine& y = full.engine();
            const std::string what = "rate " + std::to_string(rate) + " program " + std::to_string(program);
            EXPECT_TRUE(settledFromLoad) << what;
            settledAfterNotes += settledAfterNote;
            for (auto [u, v] : {std::pair{x.scanner.scanPhase, y.scanner.scanPhase},
                                {x.levelDelay.levelSum, y.levelDelay.levelSum},
                                {x.volume, y.volume},
                                {x.bend, y.bend}})
                EXPECT_EQ(std::bit_cast<uint32_t>(u), std::bit_cast<uint32_t>(v)) << what;
            EXPECT_EQ(x.scanner.writeIndex, y.scanner.writeIndex) << what;
            EXPECT_EQ(x.levelDelay.position, y.levelDelay.position) << what;
        }
        EXPECT_GE(settledAfterNotes, kBankSize / 2) << rate;
    }
}
