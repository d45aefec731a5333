// handleMidi: voice allocation, note-on scaling (with its single-precision traps), ramps and
// the two program controllers.
#include <gtest/gtest.h>

#include "instrument_fixture.h"

using namespace fennomar;

namespace {

constexpr int16_t kNoteOn = 0x90, kNoteOff = 0x80, kController = 0xB0, kBend = 0xE0;

struct NoteTest : ::testing::Test {
    TestInstrument t{44100.0f};
    ToneEngine& engine() { return t.engine(); }
    Voice& voice(int i) { return engine().voices[i]; }
    void midi(int16_t kind, int16_t a, int16_t b) { EXPECT_EQ(handleMidi(t.instrument, kind, a, b), 0); }
    int sounding() {
        int count = 0;
        for (const Voice& v : engine().voices) count += v.state != Free;
        return count;
    }
    // Scaled duration of segment s (0 attack, 1 hold, 2 decay, 3 sustain) of envelope e, in ms.
    int32_t segmentMs(int i, int e, int s) {
        const EnvelopeStages& st = voice(i).stages[e];
        return (s == 0 ? st.stageEnd[0] : st.stageEnd[s] - st.stageEnd[s - 1]) / 1000;
    }
};

}  // namespace

TEST_F(NoteTest, AllocationHasNoStealing) {
    for (int16_t k = 60; k < 68; ++k) midi(kNoteOn, k, 100);
    EXPECT_EQ(sounding(), 8);
    midi(kNoteOn, 70, 100);  // the ninth key is dropped
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(voice(i).key, 60 + i);
        EXPECT_EQ(voice(i).state, Held);
    }
    // Key 0 never sounds: every free voice carries key 0.
    midi(kNoteOff, 63, 40);
    EXPECT_EQ(voice(3).state, Released);
    EXPECT_EQ(voice(3).releaseVelocity, 40);
    midi(kNoteOn, 0, 100);
    EXPECT_EQ(sounding(), 8);
    EXPECT_EQ(voice(3).state, Released);  // a released voice is not reused before it is free
}

TEST_F(NoteTest, RepeatedKey) {
    // The first voice of the key lies before the first free one: released, new note on voice 1.
    midi(kNoteOn, 60, 100);
    midi(kNoteOn, 60, 90);
    EXPECT_EQ(voice(0).state, Released);
    EXPECT_EQ(voice(0).releaseVelocity, 90);
    EXPECT_EQ(voice(1).state, Held);
    EXPECT_EQ(voice(1).key, 60);
    EXPECT_EQ(voice(1).velocity, 90);

    // A Held voice of the key after the first free voice stays Held beside the new note, and
    // one note-off releases both.
    TestInstrument u{44100.0f};
    ToneEngine& e = u.engine();
    handleMidi(u.instrument, kNoteOn, 50, 100);
    handleMidi(u.instrument, kNoteOn, 60, 100);
    handleMidi(u.instrument, kNoteOff, 50, 0);
    e.voices[0].state = Free;  // as the renderer frees it
    e.voices[0].key = 0;
    handleMidi(u.instrument, kNoteOn, 60, 100);
    EXPECT_EQ(e.voices[0].state, Held);
    EXPECT_EQ(e.voices[1].state, Held);
    handleMidi(u.instrument, kNoteOff, 60, 0);
    EXPECT_EQ(e.voices[0].state, Released);
    EXPECT_EQ(e.voices[1].state, Released);

    // Velocity 0 is a note-off with release velocity 0.
    midi(kNoteOn, 60, 0);
    EXPECT_EQ(voice(1).state, Released);
    EXPECT_EQ(voice(1).releaseVelocity, 0);
}

TEST_F(NoteTest, KeyBytesOutsideMidiAreIgnored) {
    for (int16_t k : {128, 200, 255, -1}) {
        midi(kNoteOn, k, 100);
        midi(kNoteOff, k, 0);
    }
    EXPECT_EQ(sounding(), 0);
}

TEST_F(NoteTest, PrecisionOfTheScaling) {
    ProgramRecord& p = t.program();
    p.attack = -80;  // v = 20 x 0.01 = 0.19999999, not 0.2
    p.velocityTime = 10;
    p.envelopes[2].holdMs = 45;
    p.envelopes[0].startLevel = 30;
    midi(kNoteOn, 60, 127);
    EXPECT_EQ(segmentMs(0, 2, 1), 8);  // trunc(45 x 0.19999999): 8 ms, not 9
    EXPECT_EQ(voice(0).stages[0].stageLevel[0], 0.29999998f);

    struct Case {
        int8_t attack, velocityTime;
        int16_t velocity;
        int32_t ampHold, ampDecay, pitchHold, modHold;  // ms, from "A.Guitar 1": 50, 200 / 200 / 10
        int8_t ampPeak, modPeak;
    };
    const Case cases[] = {
        // A = 0.099999994 x (0.027027028 x 37) + 1 = 1.1 at velocity 127.
        {0, 10, 127, 45, 181, 220, 10, 100, 70},
        // Velocity 90: A = 1; the peaks move 37 x 0.8/127 of the way towards the decay level.
        {0, 10, 90, 50, 200, 200, 10, 82, 56},
        // Attack 100: v = 2; peak (100 - 26) x 2 + 26 = 174 is limited to 127.
        {100, 10, 127, 90, 362, 440, 20, 127, 127},
        // Velocity 45 with velocityTime 100: A is exactly 0, amplitude hold and decay become 0.
        {0, 100, 45, 0, 0, 0, 10, 61, 39},
    };
    for (const Case& c : cases) {
        TestInstrument u{44100.0f};
        u.program() = u.engine().bank[0];  // "A.Guitar 1"
        u.program().attack = c.attack;
        u.program().velocityTime = c.velocityTime;
        handleMidi(u.instrument, kNoteOn, 38, c.velocity);
        const Voice& v = u.engine().voices[0];
        auto ms = [&](int e, int s) { return (v.stages[e].stageEnd[s] - v.stages[e].stageEnd[s - 1]) / 1000; };
        SCOPED_TRACE(testing::Message() << "attack " << int(c.attack) << " velocity " << c.velocity);
        EXPECT_EQ(ms(0, 1), c.ampHold);
        EXPECT_EQ(ms(0, 2), c.ampDecay);
        EXPECT_EQ(ms(1, 1), c.pitchHold);
        EXPECT_EQ(ms(2, 1), c.modHold);
        EXPECT_EQ(v.stages[0].stageLevel[1], static_cast<float>(c.ampPeak) * 0.01f);
        EXPECT_EQ(v.stages[2].stageLevel[1], static_cast<float>(c.modPeak) * 0.01f);
        EXPECT_EQ(v.stages[1].stageLevel[1], 1.0f);  // the pitch envelope's peak is not scaled
    }
}

TEST_F(NoteTest, LfoIncrementFollowsTheKey) {
    t.program().lfoRate = 100;
    const float h = 100.0f / 44100.0f * 441.0f;
    midi(kNoteOn, 64, 100);
    EXPECT_FLOAT_EQ(engine().lfo[0].increment, h * 0.2f);
    midi(kNoteOn, 127, 100);
    EXPECT_FLOAT_EQ(engine().lfo[1].increment, h * (0.2f + 0.04f));
    midi(kNoteOn, 5, 100);  // keys 1 to 10 run backwards
    EXPECT_LT(engine().lfo[2].increment, 0.0f);
    EXPECT_FLOAT_EQ(engine().lfo[2].increment, h * (0.2f + 0.04f * -59.0f / 5.0f));
}

TEST_F(NoteTest, RampsAndProgramControllers) {
    t.instrument.channels[0].ccVolume = 0.5f;
    midi(kController, 7, 64);
    EXPECT_EQ(engine().volumeTarget, 0.5f);
    EXPECT_EQ(engine().volumeStep, (0.5f - 1.0f) * (20.0f / 44100.0f));
    t.instrument.channels[0].bendFactor = 2.0f;
    midi(kBend, 16383, 127);
    EXPECT_EQ(engine().bendTarget, 2.0f);
    EXPECT_EQ(engine().bendStep, (2.0f - 1.0f) * (20.0f / 44100.0f));

    struct Case {
        int16_t controller, value;
        int8_t modulation, attack;
    };
    const Case cases[] = {{20, 127, 100, 0}, {20, 1, 0, 0}, {21, 0, 0, -80}, {21, 127, 0, 100}, {21, 64, 0, 11}};
    for (const Case& c : cases) {
        t.program().modulation = 0;
        t.program().attack = 0;
        midi(kController, c.controller, c.value);
        EXPECT_EQ(t.program().modulation, c.modulation) << c.controller << " " << c.value;
        EXPECT_EQ(t.program().attack, c.attack) << c.controller << " " << c.value;
    }
}
