#include "cli/demo_phrase.h"

#include <algorithm>
#include <initializer_list>

namespace fennomar::demo {

namespace {

constexpr int kTicksPerBeat = 480;
constexpr int kTempo = 600000;  // microseconds per beat: 100 beats per minute
constexpr int kBar = 4 * kTicksPerBeat;
constexpr int kEighth = kTicksPerBeat / 2;
constexpr int kSixteenth = kTicksPerBeat / 4;
constexpr int kStrumGap = 8;  // ticks between the strings of a strum: 10 ms

class Phrase {
public:
    void note(int tick, int key, int velocity, int length) {
        events_.push_back({tick, false, key, velocity});
        events_.push_back({tick + length, true, key, 0});
    }
    // The keys struck one after the other, kStrumGap apart, each held until end.
    void strum(int tick, std::initializer_list<int> keys, int velocity, int end, int gap = kStrumGap) {
        int offset = 0;
        for (int key : keys) {
            note(tick + offset, key, velocity, end - tick - offset);
            offset += gap;
            velocity = std::max(1, velocity - 4);
        }
    }
    midi::Song song() {
        // At equal ticks note-offs go first, so that a key struck again finds its voice free.
        std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : (a.off && !b.off);
        });
        midi::Song result;
        result.format = 0;
        result.trackCount = 1;
        result.timeDenominator = int64_t{kTicksPerBeat} * 1000000;
        for (const Event& event : events_) {
            const int64_t time = int64_t{event.tick} * kTempo;
            result.messages.push_back({time, static_cast<uint8_t>(event.off ? 0x80 : 0x90),
                                       static_cast<uint8_t>(event.key),
                                       static_cast<uint8_t>(event.off ? 64 : event.velocity)});
            result.endTime = std::max(result.endTime, time);
        }
        return result;
    }

private:
    struct Event {
        int tick;
        bool off;
        int key;
        int velocity;
    };
    std::vector<Event> events_;
};

midi::Song guitar() {
    Phrase p;
    // Four bars of quarter-note strums: down (low to high) on 1 and 3, up (high to low) on 2 and 4.
    const std::initializer_list<int> chords[4][2] = {
        {{40, 47, 52, 55}, {59, 55, 52}},  // E minor
        {{48, 52, 55, 60}, {64, 60, 55}},  // C
        {{43, 47, 50, 55}, {59, 55, 50}},  // G
        {{50, 57, 62, 66}, {66, 62, 57}},  // D
    };
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat) {
            const int tick = bar * kBar + beat * kTicksPerBeat;
            const bool down = beat % 2 == 0;
            const int velocity = beat == 0 ? 104 : down ? 88 : 70;
            p.strum(tick, chords[bar][down ? 0 : 1], velocity, tick + kTicksPerBeat - 20);
        }
    // Two bars of a picked melody in E minor pentatonic, eighth notes.
    const int melody[] = {64, 67, 69, 71, 74, 71, 69, 67, 64, 67, 69, 67, 64, 62, 59, 62};
    for (int i = 0; i < 16; ++i) p.note(4 * kBar + i * kEighth, melody[i], i % 4 == 0 ? 100 : 78, kEighth - 10);
    // A slow closing strum of the full E minor chord, left to ring.
    p.strum(6 * kBar, {40, 47, 52, 55, 59, 64}, 96, 7 * kBar, 4 * kStrumGap);
    return p.song();
}

midi::Song muted() {
    Phrase p;
    // Four bars of palm-muted eighth-note chugs on power chords, accents on the beats.
    const int roots[4] = {40, 40, 43, 45};  // E, E, G, A
    for (int bar = 0; bar < 4; ++bar)
        for (int i = 0; i < 8; ++i) {
            const int tick = bar * kBar + i * kEighth;
            const int velocity = i % 2 == 0 ? 108 : 76;
            p.note(tick, roots[bar], velocity, kSixteenth);
            p.note(tick + 2, roots[bar] + 7, velocity - 6, kSixteenth);
        }
    // Two bars of a muted sixteenth-note riff.
    const int riff[] = {40, 40, 43, 40, 45, 40, 46, 45, 40, 40, 43, 40, 38, 40, 43, 45};
    for (int bar = 4; bar < 6; ++bar)
        for (int i = 0; i < 16; ++i)
            p.note(bar * kBar + i * kSixteenth, riff[i], i % 4 == 0 ? 110 : 80, kSixteenth - 30);
    // Closing hit, let ring.
    p.strum(6 * kBar, {40, 47, 52}, 112, 6 * kBar + 3 * kTicksPerBeat);
    return p.song();
}

midi::Song piano() {
    Phrase p;
    // ii-V-I comping in C: a bass note on 1 and the fifth on 3, rootless voicings on 1 and on
    // the "and" of 2.
    struct Chord {
        int bass;
        int fifth;
        std::initializer_list<int> voicing;
    };
    const Chord bars[] = {
        {38, 45, {53, 60, 64}},  // D minor 9
        {43, 50, {53, 59, 64}},  // G 13
        {36, 43, {52, 59, 62}},  // C major 9
        {45, 52, {55, 61, 70}},  // A 7 flat 9
        {38, 45, {53, 60, 64}},  // D minor 9
        {43, 50, {53, 59, 64}},  // G 13
    };
    int bar = 0;
    for (const Chord& chord : bars) {
        const int start = bar * kBar;
        p.note(start, chord.bass, 92, 2 * kTicksPerBeat - 20);
        p.note(start + 2 * kTicksPerBeat, chord.fifth, 80, 2 * kTicksPerBeat - 20);
        p.strum(start, chord.voicing, 84, start + kTicksPerBeat - 40, 3);
        p.strum(start + kTicksPerBeat + kEighth, chord.voicing, 72, start + 3 * kTicksPerBeat, 3);
        ++bar;
    }
    // Final C major 9, held.
    p.note(6 * kBar, 36, 96, 2 * kBar - 120);
    p.strum(6 * kBar, {52, 59, 62, 67}, 88, 8 * kBar - 120, 6);
    return p.song();
}

}  // namespace

Style styleFor(const std::string& programName) {
    if (programName.rfind("E.Piano", 0) == 0) return Style::Piano;
    if (programName.rfind("Muted", 0) == 0) return Style::Muted;
    return Style::Guitar;
}

const char* styleName(Style style) {
    switch (style) {
    case Style::Guitar: return "guitar";
    case Style::Muted: return "muted";
    case Style::Piano: return "piano";
    }
    return "guitar";
}

midi::Song phrase(Style style) {
    switch (style) {
    case Style::Guitar: return guitar();
    case Style::Muted: return muted();
    case Style::Piano: return piano();
    }
    return guitar();
}

}  // namespace fennomar::demo
