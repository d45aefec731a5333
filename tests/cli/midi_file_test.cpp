// The MIDI file reader on hand-made files: merging, running status, tempo maps, and the
// malformed inputs it must refuse with a reason instead of crashing or running away.
#include "cli/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds MIDI files byte by byte, parses them and checks either the timed messages or the reason
// for the refusal. The bytes are put together from the inside out: big-endian numbers, then chunks
// with their length, then a header followed by tracks. Delta times of 128 ticks or more are
// written out as variable-length numbers, seven bits per byte with the top bit set on all but the
// last: 0x83 0x60 is 3 * 128 + 96 = 480. Expected times are frames at 44100 Hz, so tempo and
// rounding are tested together with the parsing.
Bytes be(uint32_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes exactly four characters of id, without its terminator; the length counts the body alone.
Bytes chunk(const char* id, const Bytes& body) { return Bytes(id, id + 4) + be(uint32_t(body.size()), 4) + body; }

// announced replaces the track count in the header, so that a header can contradict the tracks
// that follow; -1 writes the true count.
Bytes smf(int format, int division, const std::vector<Bytes>& tracks, int announced = -1) {
    Bytes file =
        chunk("MThd", be(uint32_t(format), 2) + be(uint32_t(announced < 0 ? int(tracks.size()) : announced), 2) +
                          be(uint32_t(division), 2));
    for (const Bytes& track : tracks) file = file + chunk("MTrk", track);
    return file;
}

// Delta time 0, then the end-of-track meta event with a length of 0.
const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// The delta goes into a single byte and must stay below 128; the tempo is in microseconds per
// quarter note and fills three bytes.
Bytes tempoEvent(uint32_t delta, uint32_t microseconds) {
    return Bytes{uint8_t(delta), 0xFF, 0x51, 0x03} + be(microseconds, 3);
}

bool parse(const Bytes& file, fennomar::midi::Song& song, std::string& error) {
    return fennomar::midi::parseMidiFile(file.data(), file.size(), song, error);
}

struct Expected {
    int64_t frame;  // at 44100 Hz
    uint8_t status, data1, data2;
};

void expectMessages(const fennomar::midi::Song& song, const std::vector<Expected>& expected) {
    // On a mismatch this leaves the helper before the loop could index past the shorter list; the
    // calling test itself goes on.
    ASSERT_EQ(song.messages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const fennomar::midi::TimedMessage& m = song.messages[i];
        EXPECT_EQ(fennomar::midi::frameAt(m.time, song.timeDenominator, 44100), expected[i].frame) << "message " << i;
        EXPECT_EQ(m.status, expected[i].status) << "message " << i;
        EXPECT_EQ(m.data1, expected[i].data1) << "message " << i;
        EXPECT_EQ(m.data2, expected[i].data2) << "message " << i;
    }
}

// The notes at ticks 16 and 48 carry no status byte, so the reader must keep 0x91 across a text
// event and a SysEx. A note on with velocity 0 must come out as it stands, not as a note off.
TEST(MidiFile, MergesTracksInTimeOrderWithRunningStatusAndEveryChannelMessage) {
    // Division 96 at the default 120 bpm: a tick is 1/192 s, 229.6875 frames.
    const Bytes first = Bytes{0x00, 0x91, 60, 100} +                   // note on, channel 2
                        Bytes{0x08, 0xFF, 0x01, 0x02, 'h', 'i'} +      // a text event keeps running status
                        Bytes{0x08, 62, 90} +                          // running status: note on
                        Bytes{0x00, 0xF0, 0x03, 0x7E, 0x00, 0xF7} +    // SysEx: not a message
                        Bytes{0x20, 60, 0x00} + kEndOfTrack;           // running status: velocity 0
    const Bytes second = Bytes{0x08, 0xC3, 0x05} +                     // program change, one data byte
                         Bytes{0x08, 0xD3, 0x40} +                     // channel pressure
                         Bytes{0x00, 0xA3, 60, 0x10} +                 // key pressure
                         Bytes{0x00, 0xB3, 0x07, 0x64} +               // controller
                         Bytes{0x00, 0xE3, 0x00, 0x40} + kEndOfTrack;  // pitch bend
    fennomar::midi::Song song;
    std::string error;
    ASSERT_TRUE(parse(smf(1, 96, {first, second}), song, error)) << error;
    EXPECT_EQ(song.trackCount, 2);
    // Tick 8 falls on frame 1837.5 and is expected as 1838; tick 48 is exactly 11025. Messages
    // with one data byte have 0 as the second. At equal ticks the earlier track goes first, and
    // within a track the file's order holds.
    expectMessages(song, {{0, 0x91, 60, 100},
                          {1838, 0xC3, 5, 0},
                          {3675, 0x91, 62, 90},  // tick 16 in track 1 comes before tick 16 of track 2
                          {3675, 0xD3, 0x40, 0},
                          {3675, 0xA3, 60, 0x10},
                          {3675, 0xB3, 7, 0x64},
                          {3675, 0xE3, 0, 0x40},
                          {11025, 0x91, 60, 0}});
}

TEST(MidiFile, FollowsTempoChangesFromAnyTrack) {
    // Track 2 holds the tempo map: 60 bpm, then 240 bpm from tick 480 on (division 480).
    const Bytes notes = Bytes{0x00, 0x90, 60, 100} + Bytes{0x83, 0x60, 0x80, 60, 0} +  // ticks 0, 480
                        Bytes{0x82, 0x68, 0x90, 64, 100} + Bytes{0x81, 0x70, 0x80, 64, 0} + kEndOfTrack;  // 840, 1080
    // The second tempo event is spelled out because its delta of 480 needs two bytes, more than
    // tempoEvent can write.
    const Bytes tempo = tempoEvent(0, 1000000) + Bytes{0x83, 0x60, 0xFF, 0x51, 0x03} + be(250000, 3) + kEndOfTrack;
    fennomar::midi::Song song;
    std::string error;
    ASSERT_TRUE(parse(smf(1, 480, {notes, tempo}), song, error)) << error;
    // 480 ticks = 1 s, then 360 ticks = 0.1875 s and 240 more = 0.125 s.
    expectMessages(song, {{0, 0x90, 60, 100}, {44100, 0x80, 60, 0}, {52369, 0x90, 64, 100}, {57881, 0x80, 64, 0}});
    // The notes track ends at tick 1080 and the tempo track at 480, so the song's end comes from
    // the longer one. The exact position is 57881.25 frames.
    EXPECT_EQ(fennomar::midi::frameAt(song.endTime, song.timeDenominator, 44100), 57881);
}

TEST(MidiFile, SmpteDivisionCountsTicksPerSecond) {
    // 25 frames per second, 40 ticks per frame: 1000 ticks per second; tempo events do not count.
    const Bytes track = tempoEvent(0, 250000) + Bytes{0x8B, 0x5C, 0x90, 60, 100} + kEndOfTrack;  // tick 1500
    fennomar::midi::Song song;
    std::string error;
    // The high byte 0xE7 is -25 as a signed number, the frames per second, and the low byte 0x28
    // is 40 ticks per frame. Tick 1500 is then 1.5 s, or 66150 frames.
    ASSERT_TRUE(parse(smf(0, 0xE728, {track}), song, error)) << error;
    expectMessages(song, {{66150, 0x90, 60, 100}});
}

TEST(MidiFile, RefusesMalformedFilesWithAReason) {
    const Bytes note = {0x00, 0x90, 60, 100};
    // In the cases built from a cut-off track, smf still writes the true length of the cut body,
    // so the chunk is whole and the data runs out inside the track. The chunk that runs past the
    // end is made by hand instead: it claims 256 bytes and holds 2.
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty file", {}, "bad header"},
        {"not a MIDI file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}, "bad header"},
        {"short header chunk", chunk("MThd", be(0, 2) + be(1, 2)) + chunk("MTrk", kEndOfTrack), "bad header"},
        {"header longer than the file", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 60, 0, 0, 0, 1, 0, 96}, "bad header"},
        {"division 0", smf(0, 0, {kEndOfTrack}), "division"},
        {"format 2", smf(2, 96, {kEndOfTrack}), "format 2"},
        {"zero tracks", smf(0, 96, {}), "zero tracks"},
        {"fewer tracks than announced", smf(1, 96, {kEndOfTrack}, 3), "announces 3 tracks"},
        {"chunk length past the end", smf(0, 96, {}, 1) + Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0x90},
         "runs past the end"},
        {"running status with no status byte", smf(0, 96, {Bytes{0x00, 60, 100} + kEndOfTrack}),
         "running status with no status byte"},
        {"message cut off", smf(0, 96, {Bytes{0x00, 0x90, 60}}), "truncated track"},
        {"delta time without event", smf(0, 96, {note + Bytes{0x00}}), "truncated track"},
        {"delta time cut off", smf(0, 96, {note + Bytes{0x81}}), "truncated track"},
        {"meta event cut off", smf(0, 96, {Bytes{0x00, 0xFF, 0x51, 0x03, 0x07}}), "truncated track"},
        {"SysEx cut off", smf(0, 96, {Bytes{0x00, 0xF0, 0x05, 0x01}}), "truncated track"},
        {"delta time of 5 bytes", smf(0, 96, {Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}}),
         "longer than 4 bytes"},
        {"absurd delta time", smf(0, 1, {tempoEvent(0, 0xFFFFFF) + Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}}),
         "absurd delta times"},
        {"absurd delta times summed", smf(0, 96, {[] {
                                              Bytes track;
                                              // One such delta is 268435455 ticks, about 16 days
                                              // at 192 ticks per second; forty of them come to
                                              // about 647 days, so the running total has to be
                                              // refused.
                                              for (int i = 0; i < 40; ++i)
                                                  track = track + Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100};
                                              return track;
                                          }()}),
         "absurd delta times"},
        {"status byte as data", smf(0, 96, {Bytes{0x00, 0x90, 60, 0x90}}), "data byte expected"},
        {"system common message", smf(0, 96, {Bytes{0x00, 0xF2, 0x00, 0x00}}), "unexpected status byte 0xF2"},
        {"tempo of zero", smf(0, 96, {tempoEvent(0, 0) + note}), "tempo of 0"},
        {"tempo of two bytes", smf(0, 96, {Bytes{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}}), "tempo event of 2 bytes"},
    };
    for (const auto& c : cases) {
        fennomar::midi::Song song;
        std::string error;
        EXPECT_FALSE(parse(c.file, song, error)) << c.name;
        // Looks for a fragment, so the rest of the wording may change freely.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // The reason has to fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
}

TEST(MidiFile, AcceptsWhatWritersLeaveOutOrAdd) {
    fennomar::midi::Song song;
    std::string error;
    // No end-of-track event, an unknown chunk between tracks, a header chunk longer than 6.
    Bytes file = chunk("MThd", be(1, 2) + be(2, 2) + be(96, 2) + be(0, 2)) + chunk("MTrk", Bytes{0x00, 0x90, 60, 100}) +
                 chunk("XFIH", Bytes{1, 2, 3}) +
                 chunk("MTrk", Bytes{0x60, 0x80, 60, 0} + kEndOfTrack + Bytes{0x00, 0x90, 1, 1});
    // The unknown chunk must not count towards the two announced tracks, and the reader must skip
    // the header's two extra bytes to find the first track. Delta 0x60 is 96 ticks, one quarter
    // note or 0.5 s, hence frame 22050.
    ASSERT_TRUE(parse(file, song, error)) << error;
    expectMessages(song, {{0, 0x90, 60, 100}, {22050, 0x80, 60, 0}});  // what follows end-of-track is ignored
}

TEST(MidiFile, SurvivesEveryTruncationAndRandomDamage) {
    // Mixes tempo, running status, SysEx, a two-byte delta and messages of both lengths, so that
    // cuts and damage reach many branches of the reader.
    const Bytes track = tempoEvent(0, 400000) + Bytes{0x00, 0x90, 60, 100, 0x40, 62, 90, 0x00, 0xF0, 0x02, 0x01, 0xF7} +
                        Bytes{0x81, 0x00, 0xE0, 0x00, 0x50, 0x10, 0xC0, 0x03} + kEndOfTrack;
    const Bytes file = smf(1, 480, {track, track});
    fennomar::midi::Song song;
    std::string error;
    // Shows that the whole file is accepted, so a refusal below comes from the cut or the damage.
    ASSERT_TRUE(parse(file, song, error)) << error;
    for (size_t size = 0; size < file.size(); ++size) {
        // Without this, a reason left by an earlier round would hide a refusal that gives none.
        error.clear();
        if (!fennomar::midi::parseMidiFile(file.data(), size, song, error)) {
            EXPECT_FALSE(error.empty()) << size;
        }
    }
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = file;
        // Changes up to three bytes, as a position can come up twice. A damaged file may still be
        // valid, so acceptance is no failure; only a refusal without a reason is.
        for (int i = 0; i < 3; ++i) damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        error.clear();
        if (!parse(damaged, song, error)) {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
