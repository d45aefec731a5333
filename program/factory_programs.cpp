/*
 * Holds the factory bank as a constant table of ProgramRecord rows and hands out one row by index.
 * Each row is written as a name and braced groups of Settings, Component and Envelope values,
 * which makeProgram copies field by field into a zeroed record. makeProgram is an ordinary
 * function, so the table may be filled during start-up rather than at compile time; a static
 * initialiser in another source file that calls factoryRow could run earlier and read zeros. Once
 * filled, the rows are constant.
 */
#include "program/factory_programs.h"

#include <array>
#include <cstring>

namespace fennomar {

namespace {

// The group is filled by position, so its member order is the column order of the table and both
// must change together. Braces also reject narrowing: leave out one of the first four values and
// the float meant for bandFreq lands on lfoDepth, which does not compile. A value left out at the
// end compiles and becomes 0.
struct Settings {
    int8_t window, modulation, lfoRate, lfoDepth;
    float bandFreq;
    int8_t bandMix, levelDelayTime, velocityTime, attack, sustain;
    float hpfFreq, lpfFreq;
};

// One of a program's four wave components. In the table, rows with shape 0 or 1 leave p3 to p7 at
// 0, while rows with shape 2 or 3 give p5 to p7 the same values as p1 to p3 and leave p4 at 0.
// Dropping one of the float values shifts the rest without a compile error.
struct Component {
    int8_t shape, repeats;
    float gain, p1, p2, p3, p4, p5, p6, p7;
};

// All members are integers, so the compiler seldom catches a slipped column. In row 0's first
// envelope, dropping the start level 30 would move each later value up one place: releaseLevel
// would take the attack's 2, attackMs would become 50 and releaseMs 0, and the row would still
// compile.
struct Envelope {
    // Levels above 100 occur, up to 125 in row 4's second envelope, close to the signed byte's
    // limit of 127.
    int8_t keyCenter, keyTracking, startLevel, peakLevel, decayLevel, sustainLevel, releaseLevel;
    // Times need the wider type: sustainMs reaches 8000 in row 15.
    int32_t attackMs, holdMs, decayMs, sustainMs, releaseMs;
};

// Builds a whole record by value from one table row. The groups arrive as references to
// temporaries that live only until the full expression ends, so the pointers taken to them below
// are used only inside this function, and their values are copied.
ProgramRecord makeProgram(const char* name, const Settings& s, const Component& c0, const Component& c1,
                          const Component& c2, const Component& c3, const Envelope& e0, const Envelope& e1,
                          const Envelope& e2) {
    ProgramRecord r;
    // Must come before the copies, which it would otherwise erase. It gives 0 to a record field
    // that no line below sets, and it supplies the name's closing zero.
    std::memset(&r, 0, sizeof r);
    // At most sizeof r.name - 1 characters are copied, so the last byte keeps the zero from
    // memset. A longer name is cut silently.
    std::strncpy(r.name, name, sizeof r.name - 1);
    // Copying by member name keeps the table's groups independent of ProgramRecord's own order and
    // layout; a field added to both needs its own line here, or it stays 0.
    r.window = s.window;
    r.modulation = s.modulation;
    r.lfoRate = s.lfoRate;
    r.lfoDepth = s.lfoDepth;
    r.bandFreq = s.bandFreq;
    r.bandMix = s.bandMix;
    r.levelDelayTime = s.levelDelayTime;
    r.velocityTime = s.velocityTime;
    // paramText reads this as (attack + 80) / 180, so -80 to 100 covers 0 to 1; the -70 of row 12
    // gives 10 / 180, about 0.056.
    r.attack = s.attack;
    // paramText uses (sustain + 99) / 199: the -75 of row 13 gives 24 / 199, about 0.12.
    r.sustain = s.sustain;
    // paramText takes both cutoffs from the engine's filters and not from the record. On its
    // scales 100 Hz is 90 / 1490, about 0.06, and 20000 Hz is 18000 / 18000, or 1.
    r.hpfFreq = s.hpfFreq;
    r.lpfFreq = s.lpfFreq;
    // An array cannot hold references, so addresses are listed. The position decides the slot: c3
    // goes to components[3], and row 0's {1, 2, 1.0f, 20.0f, 0.3f, ...} arrives there as shape 1,
    // repeats 2, gain 1, p1 20 and p2 0.3.
    const Component* components[4] = {&c0, &c1, &c2, &c3};
    for (int i = 0; i < 4; ++i) {
        const Component& c = *components[i];
        WaveComponent& w = r.components[i];
        w.shape = c.shape;
        w.repeats = c.repeats;
        w.gain = c.gain;
        w.p1 = c.p1;
        w.p2 = c.p2;
        w.p3 = c.p3;
        w.p4 = c.p4;
        w.p5 = c.p5;
        w.p6 = c.p6;
        w.p7 = c.p7;
    }
    // Same pattern with three slots. The loop bound must match this list and the record's array; a
    // larger one would read past the list.
    const Envelope* envelopes[3] = {&e0, &e1, &e2};
    for (int i = 0; i < 3; ++i) {
        const Envelope& e = *envelopes[i];
        EnvelopeSpec& x = r.envelopes[i];
        x.keyCenter = e.keyCenter;
        x.keyTracking = e.keyTracking;
        x.startLevel = e.startLevel;
        x.peakLevel = e.peakLevel;
        x.decayLevel = e.decayLevel;
        x.sustainLevel = e.sustainLevel;
        x.releaseLevel = e.releaseLevel;
        x.attackMs = e.attackMs;
        x.holdMs = e.holdMs;
        x.decayMs = e.decayMs;
        x.sustainMs = e.sustainMs;
        x.releaseMs = e.releaseMs;
    }
    return r;
}

// Field order per row: settings {window, modulation, lfoRate, lfoDepth, bandFreq, bandMix,
// levelDelayTime, velocityTime, attack, sustain, hpfFreq, lpfFreq}; components 0..3 {shape,
// repeats, gain, p1..p7}; envelopes 0..2 {keyCenter, keyTracking, start, peak, decay,
// sustain and release levels, attack, hold, decay, sustain and release milliseconds}.
// clang-format off
const std::array<ProgramRecord, kBankSize> kFactoryRows = {
    // 0 "A.Guitar 1"
    makeProgram("A.Guitar 1",
                {22, 32, 102, 5, 1500.0f, -50, -3, 10, 0, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 6.0f, 0.28f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {3, 1, 0.15f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 2, 1.0f, 20.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 26, 2, 0, 2, 50, 200, 7000, 30},
                {38, 9, 85, 100, 99, 100, 90, 10, 200, 150, 100, 30},
                {38, 9, 30, 70, 10, 2, 50, 2, 10, 15, 300, 25}),
    // 1 "A.Guitar 2"
    makeProgram("A.Guitar 2",
                {40, 30, 42, 35, 500.0f, 100, -4, 10, 0, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.05f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 5.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 26, 2, 0, 2, 10, 200, 7000, 30},
                {38, 9, 90, 101, 99, 100, 90, 10, 20, 50, 100, 30},
                {38, 9, 30, 70, 10, 2, 50, 2, 10, 15, 300, 25}),
    // 2 "A.Guitar 3"
    makeProgram("A.Guitar 3",
                {0, 50, 33, 15, 800.0f, 100, -2, 10, -30, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.05f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 5.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 30, 2, 0, 2, 10, 50, 7000, 30},
                {38, 9, 90, 102, 99, 100, 90, 15, 20, 50, 100, 30},
                {38, 9, 30, 70, 10, 2, 50, 2, 10, 15, 100, 25}),
    // 3 "A.Guitar 4"
    makeProgram("A.Guitar 4",
                {0, 25, 32, 25, 500.0f, 100, -1, 10, -15, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 0.5f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.35f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 2.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 0, 100, 50, 2, 0, 2, 18, 132, 7000, 50},
                {38, 9, 90, 101, 98, 100, 90, 10, 20, 30, 30, 30},
                {38, 9, 10, 70, 20, 2, 30, 3, 10, 25, 50, 35}),
    // 4 "A.Guitar 5"
    makeProgram("A.Guitar 5",
                {25, 40, 10, 55, 700.0f, 100, -4, 10, -50, 0, 100.0f, 20000.0f},
                {1, 2, 0.25f, 1.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 3.0f, 0.24f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {3, 3, 0.2f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 5, 1.0f, 5.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 20, 100, 40, 1, 0, 3, 35, 140, 5000, 30},
                {38, 9, 25, 125, 99, 101, 90, 5, 15, 25, 70, 30},
                {38, 9, 20, 90, 15, 1, 45, 5, 11, 30, 50, 35}),
    // 5 "E.Guitar 1"
    makeProgram("E.Guitar 1",
                {20, 10, 42, 35, 1800.0f, -100, -2, 10, -60, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.05f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 10.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 40, 2, 0, 2, 10, 250, 7000, 30},
                {38, 9, 90, 103, 99, 100, 90, 10, 50, 50, 100, 30},
                {38, 9, 30, 70, 10, 2, 50, 2, 8, 35, 300, 25}),
    // 6 "E.Guitar 2"
    makeProgram("E.Guitar 2",
                {100, 30, 42, 35, 1500.0f, -50, -3, 10, -40, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.15f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 5.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 40, 2, 0, 2, 10, 50, 7000, 30},
                {38, 9, 90, 103, 99, 100, 90, 15, 70, 50, 100, 30},
                {38, 9, 30, 70, 10, 2, 50, 2, 10, 15, 100, 25}),
    // 7 "E.Guitar 3"
    makeProgram("E.Guitar 3",
                {20, 50, 42, 35, 1500.0f, -70, -3, 10, -25, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.05f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 2.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 40, 1, 0, 2, 10, 10, 7000, 50},
                {38, 9, 80, 103, 98, 100, 90, 10, 20, 30, 30, 50},
                {38, 9, 30, 70, 10, 2, 30, 2, 10, 15, 300, 35}),
    // 8 "E.Guitar 4"
    makeProgram("E.Guitar 4",
                {25, 50, 17, 20, 600.0f, -50, -2, 10, 0, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 2, 0.3f, 2.0f, 0.17f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {3, 3, 0.55f, 1.0f, 2.0f, 1.0f, 0.0f, 1.0f, 2.0f, 1.0f},
                {1, 2, 1.0f, 2.0f, 0.55f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 40, 2, 0, 2, 10, 50, 7000, 30},
                {38, 9, 90, 103, 99, 100, 90, 15, 50, 50, 3000, 30},
                {38, 9, 30, 100, 60, 10, 10, 2, 10, 15, 30, 30}),
    // 9 "E.Guitar 5"
    makeProgram("E.Guitar 5",
                {80, 50, 42, 15, 1200.0f, -100, -2, 10, 0, 0, 100.0f, 20000.0f},
                {1, 2, 0.6f, 8.0f, 0.03f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 3.0f, 0.48f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {3, 3, 0.25f, 1.0f, 3.0f, 1.0f, 0.0f, 1.0f, 3.0f, 1.0f},
                {1, 2, 1.0f, 5.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 30, 2, 0, 2, 5, 50, 7000, 30},
                {38, 9, 85, 102, 99, 100, 90, 5, 150, 150, 100, 30},
                {38, 9, 10, 40, 10, 2, 50, 2, 5, 5, 300, 25}),
    // 10 "E.Guitar 6"
    makeProgram("E.Guitar 6",
                {35, 55, 30, 30, 2000.0f, 110, 5, 100, 0, 0, 70.0f, 13000.0f},
                {1, 1, 5.0f, 0.15f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {0, 1, 2.5f, 0.2f, 2.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {0, 3, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 3, 1.0f, 5.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 0, 100, 40, 5, 0, 2, 100, 290, 4500, 80},
                {38, 9, 10, 101, 99, 100, 97, 2, 20, 50, 150, 70},
                {38, 9, 50, 100, 36, 10, 20, 2, 10, 10, 300, 90}),
    // 11 "E.Guitar 7"
    makeProgram("E.Guitar 7",
                {50, 50, 30, 20, 2500.0f, 110, 10, 100, 0, 0, 70.0f, 13000.0f},
                {1, 1, 5.0f, 0.21f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {0, 2, 2.5f, 6.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {0, 3, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 3, 1.0f, 3.0f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 0, 100, 40, 5, 0, 2, 70, 290, 4500, 80},
                {38, 9, 10, 101, 99, 100, 97, 2, 20, 50, 150, 70},
                {38, 9, 50, 100, 36, 10, 20, 2, 10, 10, 300, 90}),
    // 12 "E.Guitar 8"
    makeProgram("E.Guitar 8",
                {100, 50, 69, 3, 1500.0f, 50, -3, 100, -70, 0, 10.0f, 20000.0f},
                {1, 1, 0.3f, 3.0f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f},
                {1, 2, 0.3f, 1.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 1.0f, 0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 0, 100, 40, 15, 0, 20, 20, 90, 700, 80},
                {38, 9, 87, 100, 99, 100, 99, 10, 10, 10, 30, 50},
                {38, 9, 2, 10, 5, 1, 10, 10, 20, 30, 500, 90}),
    // 13 "Muted 1"
    makeProgram("Muted 1",
                {41, 33, 42, 35, 400.0f, -100, -6, 10, 0, -75, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 1.0f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.05f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 5.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 30, 0, 0, 2, 12, 22, 300, 50},
                {38, 9, 80, 105, 98, 100, 90, 10, 20, 30, 30, 50},
                {38, 9, 30, 70, 10, 2, 30, 2, 10, 15, 300, 35}),
    // 14 "Muted 2"
    makeProgram("Muted 2",
                {100, 45, 42, 35, 800.0f, -100, -3, 10, -25, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 0.5f, 8.0f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.15f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 3.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 50, 0, 0, 2, 12, 132, 100, 50},
                {38, 9, 80, 105, 98, 100, 90, 10, 20, 30, 30, 30},
                {38, 9, 30, 70, 20, 2, 30, 2, 5, 15, 50, 35}),
    // 15 "E.Piano 1"
    makeProgram("E.Piano 1",
                {0, 15, 52, 55, 1300.0f, 100, 50, 10, 0, 0, 100.0f, 20000.0f},
                {1, 1, 0.8f, 1.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {1, 1, 0.3f, 15.0f, 0.17f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {2, 1, 0.35f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                {1, 1, 1.0f, 50.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                {38, 9, 30, 100, 37, 5, 0, 2, 10, 10, 8000, 30},
                {38, 9, 90, 102, 99, 100, 90, 15, 50, 50, 3000, 30},
                {38, 9, 30, 70, 10, 1, 45, 2, 10, 25, 70, 30}),

};
// clang-format on

}  // namespace

// k must lie from 0 to kBankSize - 1, because operator[] does not check it; a negative k becomes a
// huge index in the cast. The reference points into the constant table and stays valid until the
// program ends, so a caller that wants to edit a program has to copy the row first.
const ProgramRecord& factoryRow(int k) { return kFactoryRows[static_cast<size_t>(k)]; }

}  // namespace fennomar
