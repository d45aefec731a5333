// Note ends: the host hears a note-end event for each note when its voice becomes free, at the
// frame where that happens and with the note's address at its note-on; a note-on that finds
// no voice ends at once; nothing ends while notes are held.
#include "clap_fixture.h"

#include <algorithm>
#include <map>

namespace {

using namespace fennomar::host;

struct Ended {
    int64_t frame;  // from the start of the phrase
    int32_t id;
    int16_t port, channel, key;
    bool operator==(const Ended&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ended& e) {
    return os << "{frame " << e.frame << " id " << e.id << " port " << e.port << " ch " << e.channel << " key " << e.key
              << "}";
}

// The host's events at frames from the start; each block gets those that fall into it.
struct Timed {
    int64_t frame;
    ClapEvent event;
};

// Plays frames in blocks of blockSize and collects the note ends with their phrase frames.
std::vector<Ended> play(ClapPlugin& plugin, const std::vector<Timed>& phrase, int64_t frames, int32_t blockSize) {
    std::vector<Ended> ended;
    std::vector<float> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
    for (int64_t start = 0; start < frames; start += blockSize) {
        const auto length = static_cast<uint32_t>(std::min<int64_t>(blockSize, frames - start));
        std::vector<ClapEvent> events;
        for (const Timed& t : phrase)
            if (t.frame >= start && t.frame < start + length) {
                ClapEvent e = t.event;
                e.header.time = static_cast<uint32_t>(t.frame - start);
                events.push_back(e);
            }
        EXPECT_NE(plugin.process(length, events, left.data(), right.data()), clap::CLAP_PROCESS_ERROR);
        uint32_t last = 0;
        for (const ClapEvent& e : plugin.outEvents()) {
            if (e.header.type != clap::CLAP_EVENT_NOTE_END) continue;
            EXPECT_EQ(e.header.size, sizeof(clap::clap_event_note));
            EXPECT_EQ(e.header.space_id, clap::CLAP_CORE_EVENT_SPACE_ID);
            EXPECT_LT(e.header.time, length);
            EXPECT_GE(e.header.time, last) << "in time order";
            last = e.header.time;
            ended.push_back({start + e.header.time, e.note.note_id, e.note.port_index, e.note.channel, e.note.key});
        }
    }
    return ended;
}

Timed noteOn(int64_t frame, int16_t channel, int16_t key, int32_t id) {
    return {frame, clapNote(0, clap::CLAP_EVENT_NOTE_ON, channel, key, 0.8, id)};
}
Timed noteOff(int64_t frame, int16_t channel, int16_t key) {
    return {frame, clapNote(0, clap::CLAP_EVENT_NOTE_OFF, channel, key, 0.0)};
}
Timed midi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    return {frame, clapMidi(0, status, data1, data2)};
}

std::unique_ptr<ClapPlugin> running(int32_t program, uint32_t maxFrames) {
    auto plugin = loadClap();
    if (!plugin) return plugin;
    EXPECT_TRUE(plugin->activate(44100.0, 1, maxFrames));
    plugin->flush({clapParam(0, 6, program)});
    EXPECT_TRUE(plugin->startProcessing());
    return plugin;
}

// A short release (program 0: about 1080 frames at 44.1 kHz), so that notes end inside blocks.
constexpr int32_t kShortRelease = 0;

// The ends with blocks of blockSize, and with blocks of one frame, where the frame of each
// end is that of its block whatever the plug-in computes within a block.
void expectSameEndsAsFrameByFrame(const std::vector<Timed>& phrase, int64_t frames, int32_t blockSize,
                                  const std::vector<Ended>& expectedAddresses) {
    auto blocks = running(kShortRelease, static_cast<uint32_t>(blockSize));
    auto single = running(kShortRelease, 1);
    ASSERT_TRUE(blocks && single);
    const std::vector<Ended> heard = play(*blocks, phrase, frames, blockSize);
    const std::vector<Ended> oracle = play(*single, phrase, frames, 1);
    EXPECT_EQ(heard, oracle);
    // Each note ends once, with its note-on's address (frames aside).
    ASSERT_EQ(heard.size(), expectedAddresses.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        Ended address = heard[i];
        address.frame = expectedAddresses[i].frame;
        EXPECT_EQ(address, expectedAddresses[i]) << "end " << i << " at frame " << heard[i].frame;
    }
}

TEST(ClapNoteEnd, NotesEndWhereTheirVoicesAreFreedWithTheirAddresses) {
    // Both dialects; key 60 again on channel 0 while its first note holds (the first note
    // goes into its release and ends first, each with its own id).
    const std::vector<Timed> phrase = {
        noteOn(0, 0, 60, 11),    noteOn(40, 3, 64, 12), midi(77, 0x95, 72, 100),
        noteOn(90, 9, 67, 13),   noteOff(300, 3, 64),   noteOn(500, 0, 60, 14),
        midi(1000, 0x85, 72, 0), noteOff(1500, 9, 67),  noteOff(2100, 0, 60),
    };
    // In the order they end: frame -1 stands for "any".
    const std::vector<Ended> addresses = {
        {-1, 12, 0, 3, 64}, {-1, 11, 0, 0, 60}, {-1, -1, 0, 5, 72}, {-1, 13, 0, 9, 67}, {-1, 14, 0, 0, 60},
    };
    for (int32_t block : {512, 97, 4096}) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        expectSameEndsAsFrameByFrame(phrase, 6000, block, addresses);
    }
}

TEST(ClapNoteEnd, NoteOnWithoutAVoiceEndsAtOnce) {
    // Key 0 never sounds; the ninth held key finds all eight voices busy.
    std::vector<Timed> phrase = {noteOn(5, 1, 0, 50)};
    for (int16_t k = 0; k < 8; ++k) phrase.push_back(noteOn(10 + 9 * k, 0, static_cast<int16_t>(40 + k), 60 + k));
    phrase.push_back(noteOn(123, 2, 80, 99));
    auto plugin = running(kShortRelease, 512);
    ASSERT_TRUE(plugin);
    const std::vector<Ended> expected = {{5, 50, 0, 1, 0}, {123, 99, 0, 2, 80}};
    EXPECT_EQ(play(*plugin, phrase, 8192, 512), expected);
}

// A block with more voice changes than the plug-in records (70 note-ons, 62 of them without a
// voice) loses some; a later note of a lost one's channel and key still ends with its own id.
TEST(ClapNoteEnd, ALaterNoteKeepsItsIdAfterABlockThatLostChanges) {
    std::vector<Timed> phrase;
    for (int16_t k = 1; k <= 70; ++k) phrase.push_back(noteOn(k - 1, 0, k, 100 + k));
    for (int16_t k = 1; k <= 8; ++k) phrase.push_back(noteOff(1000, 0, k));
    phrase.push_back(noteOn(5000, 0, 70, 999));
    phrase.push_back(noteOff(5100, 0, 70));
    auto plugin = running(kShortRelease, 512);
    ASSERT_TRUE(plugin);
    const std::vector<Ended> ended = play(*plugin, phrase, 8192, 512);
    const auto later = std::find_if(ended.begin(), ended.end(), [](const Ended& e) { return e.frame >= 5000; });
    ASSERT_NE(later, ended.end());
    EXPECT_EQ(*later, (Ended{later->frame, 999, 0, 0, 70}));
}

TEST(ClapNoteEnd, AllSoundOffChokeAndResetEndEverySoundingNote) {
    const std::vector<Timed> notes = {noteOn(0, 0, 60, 1), noteOn(3, 1, 64, 2), midi(7, 0x92, 67, 90),
                                      noteOn(11, 1, 71, 4)};
    // Released at frame 700 by all-sound-off on the notes' channels or by a choke of every
    // channel and key, or by reset between blocks.
    std::vector<Timed> soundOff = notes, choke = notes;
    for (uint8_t c = 0; c < 3; ++c) soundOff.push_back(midi(700, static_cast<uint8_t>(0xB0 | c), 120, 0));
    choke.push_back({700, clapNote(0, clap::CLAP_EVENT_NOTE_CHOKE, -1, -1, 0.0)});
    // Higher keys release faster (key tracking), so they end first.
    const std::vector<Ended> addresses = {{-1, 4, 0, 1, 71}, {-1, -1, 0, 2, 67}, {-1, 2, 0, 1, 64}, {-1, 1, 0, 0, 60}};
    for (const auto* phrase : {&soundOff, &choke}) {
        SCOPED_TRACE(phrase == &choke ? "choke" : "all sound off");
        expectSameEndsAsFrameByFrame(*phrase, 4096, 512, addresses);
    }

    auto plugin = running(kShortRelease, 512);
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(play(*plugin, notes, 2048, 512).empty());
    plugin->stopProcessing();
    clap::clap_plugin const* p = plugin->plugin();
    p->reset(p);
    ASSERT_TRUE(plugin->startProcessing());
    std::vector<Ended> ended = play(*plugin, {}, 4096, 512);
    ASSERT_EQ(ended.size(), 4u);
    for (Ended& e : ended) {
        EXPECT_GE(e.frame, 0);
        e.frame = -1;
    }
    EXPECT_EQ(ended, addresses);
}

TEST(ClapNoteEnd, NothingEndsWhileNotesAreHeld) {
    auto plugin = running(kShortRelease, 512);
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(play(*plugin, {}, 4096, 512).empty()) << "silence";
    EXPECT_TRUE(
        play(*plugin, {noteOn(17, 0, 60, 1), midi(333, 0x90, 62, 70), noteOn(1025, 4, 48, 3)}, 44100, 512).empty())
        << "held notes";
}

}  // namespace
