// renderBlock: silence rules, voice freeing, non-finite values, the frame-by-frame reference,
// and no allocation on the audio path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/effect_stages.h"
#include "engine/envelope.h"
#include "instrument_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <atomic>
// From the sanitizer runtime's allocator interface (its header is not installed here).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onRelease)(const volatile void*));
#endif

using namespace fennomar;

namespace {

constexpr int16_t kNoteOn = 0x90, kNoteOff = 0x80, kController = 0xB0, kBend = 0xE0;

struct Stereo {
    explicit Stereo(int32_t frames) : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)) {}
    float* const* pointers() {
        p[0] = left.data();
        p[1] = right.data();
        return p;
    }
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
        if (p >= fn) p -= fn;
        else if (p < 0.0f) p += fn;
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
    for (int32_t f = 0; f < frames; ++f) left[f] = right[f] = left[f] * 0.5f;
    process(e.bandPass, right, frames);
    process(e.levelDelay, program.levelDelayTime > 0 ? right : left, frames);
    process(e.scanner, program.lfoDepth > 0 ? right : left, frames);
    for (int32_t f = 0; f < frames; ++f) left[f] += right[f] * static_cast<float>(program.bandMix) * 0.01f;
    process(e.highPass, left, frames);
    process(e.lowPass, left, frames);
    saturate(e, left, frames);
    for (int32_t f = 0; f < frames; ++f) {
        right[f] = left[f] * instrument.channels[0].panRight;
        left[f] = left[f] * instrument.channels[0].panLeft;
    }
    keepFinite(left, frames);
    keepFinite(right, frames);
}

void playPhrase(Instrument& instrument, int step) {
    const int16_t keys[] = {40, 47, 52, 56, 59, 64, 71, 76};
    if (step == 0)
        for (int16_t k : keys) handleMidi(instrument, kNoteOn, k, static_cast<int16_t>(30 + k));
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

TEST(Render, MatchesTheFrameByFrameReference) {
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
}

TEST(Render, SilenceRules) {
    // Before any sample rate: zeros, and nothing moves.
    TestInstrument cold;
    handleMidi(cold.instrument, kNoteOn, 60, 100);
    Stereo s(64);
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
    renderBlock(t.instrument, s.pointers(), 64);
    EXPECT_EQ(t.engine().voices[0].state, Free);
    EXPECT_EQ(t.engine().voices[0].key, 0);
    EXPECT_EQ(s.energy(), 0.0);

    // A held voice whose amplitude level is 0 is never freed.
    EnvelopeSpec& amp = t.program().envelopes[0];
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
namespace {
std::atomic<int> allocations{0};
void countAllocation(const volatile void*, size_t) { allocations.fetch_add(1); }
void countRelease(const volatile void*) {}
}  // namespace

// The sanitizer's allocator sees every malloc, calloc and operator new of the process.
TEST(Render, AudioPathAllocatesNothing) {
    TestInstrument t{44100.0f};
    Stereo s(1024);
    ASSERT_EQ(__sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease), 1);
    allocations = 0;
    for (int step = 0; step < 30; ++step) {
        playPhrase(t.instrument, step);
        renderBlock(t.instrument, s.pointers(), 1024);
    }
    const int counted = allocations.load();
    std::vector<int> probe(3);  // the hook itself works
    const int afterProbe = allocations.load();
    __sanitizer_install_malloc_and_free_hooks(nullptr, nullptr);
    EXPECT_EQ(counted, 0);
    EXPECT_GT(afterProbe, counted);
}
#endif
