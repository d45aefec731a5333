// The CLAP form renders the same bits as the VST 2.4 form for the same events: every factory
// program, both note dialects, parameter and program changes at odd frames inside blocks, two
// rates, odd block sizes.
#include "clap_fixture.h"

namespace {

// Three keys on two channels, one released early, a controller and a bend on channel 1.
std::vector<PhraseEvent> basePhrase() {
    return {midiAt(0, 0x90, 60, 100),   midiAt(37, 0x91, 64, 80),   midiAt(1501, 0x90, 67, 127),
            midiAt(2999, 0xB0, 7, 90),  midiAt(4001, 0xE0, 0, 80),  midiAt(5003, 0x80, 60, 0),
            midiAt(9001, 0x81, 64, 64), midiAt(12007, 0x90, 48, 1), midiAt(15013, 0x80, 67, 0)};
}

std::vector<PhraseEvent> withChanges(std::vector<PhraseEvent> phrase) {
    const std::vector<PhraseEvent> changes = {
        paramAt(101, 5, 0.3f),  paramAt(1501, 0, 0.71f), paramAt(2333, 4, 0.2f), paramAt(4001, 1, 0.05f),
        paramAt(6007, 2, 0.9f), paramAt(7019, 3, 0.15f), programAt(8011, 15),    paramAt(8012, 5, 0.8f),
        programAt(11003, 3),    paramAt(13001, 0, 0.0f), programAt(14009, 9),    paramAt(14010, 4, 1.0f),
    };
    phrase.insert(phrase.end(), changes.begin(), changes.end());
    return phrase;
}

constexpr int32_t kFrames = 18000;

void expectSameBits(const std::vector<PhraseEvent>& phrase, int32_t program, double rate, int32_t block,
                    NoteDialect dialect) {
    auto clapForm = loadClap();
    auto vstForm = loadVst();
    ASSERT_TRUE(clapForm && vstForm);
    ASSERT_TRUE(clapForm->activate(rate, 1, static_cast<uint32_t>(block)));
    ASSERT_TRUE(clapForm->startProcessing());
    vstForm->start(static_cast<float>(rate), block);
    // The program before playing: a flush on the CLAP side, as a host sends a value it holds.
    clapForm->stopProcessing();
    clapForm->flush({fennomar::host::clapParam(0, 6, program)});
    clapForm->startProcessing();
    vstForm->setProgram(program);
    const Stereo expected = playVst(*vstForm, phrase, kFrames, block);
    const Stereo heard = playClap(*clapForm, phrase, kFrames, block, dialect);
    EXPECT_EQ(firstDifference(heard, expected), -1);
    float peak = 0.0f;
    for (float v : heard.left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f) << "the phrase sounds";
}

TEST(ClapSound, EveryFactoryProgramInBothDialects) {
    for (int32_t program = 0; program < 16; ++program)
        for (NoteDialect dialect : {NoteDialect::kMidi, NoteDialect::kClap}) {
            SCOPED_TRACE(testing::Message() << "program " << program << " dialect " << int(dialect));
            expectSameBits(basePhrase(), program, 44100.0, 512, dialect);
        }
}

TEST(ClapSound, ChangesAtOddFramesTwoRatesOddBlocks) {
    struct Case {
        double rate;
        int32_t block;
        NoteDialect dialect;
        int32_t program;
    };
    const Case cases[] = {
        {44100.0, 333, NoteDialect::kClap, 0},
        {48000.0, 97, NoteDialect::kMidi, 6},
        {48000.0, 1024, NoteDialect::kClap, 12},
        {44100.0, 1, NoteDialect::kMidi, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        expectSameBits(withChanges(basePhrase()), c.program, c.rate, c.block, c.dialect);
    }
}

// Both forms started at 44.1 kHz with blocks of kBlock frames, for the tests that feed them
// block by block; step() renders one block of each and tells whether their bits agree.
struct BothForms {
    static constexpr int kBlock = 256;
    std::unique_ptr<fennomar::host::ClapPlugin> clapForm = loadClap();
    std::unique_ptr<fennomar::host::Plugin> vstForm = loadVst();
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    fennomar::host::AudioBuffers buffers{2, kBlock};

    bool start() {
        if (!clapForm || !vstForm || !clapForm->activate(44100.0, 1, static_cast<uint32_t>(kBlock)) ||
            !clapForm->startProcessing())
            return false;
        vstForm->start(44100.0f, kBlock);
        return true;
    }

    bool step(const std::vector<fennomar::host::ClapEvent>& clapEvents,
              const std::vector<fennomar::host::MidiMessage>& midi) {
        clapForm->process(kBlock, clapEvents, left.data(), right.data());
        if (!midi.empty()) vstForm->sendMidi(midi);
        vstForm->process(buffers, kBlock);
        EXPECT_EQ(left, buffers.channel(0));
        EXPECT_EQ(right, buffers.channel(1));
        return left == buffers.channel(0) && right == buffers.channel(1);
    }
};

// Choke and wildcard note-offs release what they match, as the VST 2.4 form's note-offs do.
TEST(ClapSound, ChokeAndWildcardsReleaseTheMatchingKeys) {
    using namespace fennomar::host;
    BothForms both;
    ASSERT_TRUE(both.start());
    const std::vector<ClapEvent> blocks[3] = {
        {clapNote(0, clap::CLAP_EVENT_NOTE_ON, 0, 60, 0.8), clapNote(0, clap::CLAP_EVENT_NOTE_ON, 2, 64, 0.8),
         clapNote(9, clap::CLAP_EVENT_NOTE_ON, 3, 67, 0.8)},
        {clapNote(17, clap::CLAP_EVENT_NOTE_CHOKE, 0, 60, 0.0), clapNote(30, clap::CLAP_EVENT_NOTE_OFF, 2, -1, 0.0)},
        {clapNote(5, clap::CLAP_EVENT_NOTE_OFF, -1, 67, 0.0)},
    };
    const std::vector<MidiMessage> midi[3] = {
        {{0, 0x90, 60, 102}, {0, 0x92, 64, 102}, {9, 0x93, 67, 102}},
        {{17, 0x80, 60, 0}, {30, 0x82, 64, 0}},
        {{5, 0x83, 67, 0}},
    };
    for (int b = 0; b < 40; ++b)
        ASSERT_TRUE(
            both.step(b < 3 ? blocks[b] : std::vector<ClapEvent>{}, b < 3 ? midi[b] : std::vector<MidiMessage>{}))
            << "block " << b;
}

// reset releases every held key as all-sound-off on every channel does in the VST 2.4 form.
TEST(ClapSound, ResetReleasesLikeAllSoundOff) {
    using namespace fennomar::host;
    BothForms both;
    ASSERT_TRUE(both.start());
    std::vector<MidiMessage> allSoundOff;
    for (uint8_t c = 0; c < 16; ++c) allSoundOff.push_back({0, static_cast<uint8_t>(0xB0 | c), 120, 0});
    for (int b = 0; b < 30; ++b) {
        if (b == 0) {
            ASSERT_TRUE(both.step({clapMidi(0, 0x90, 50, 100), clapMidi(4, 0x95, 62, 100)},
                                  {{0, 0x90, 50, 100}, {4, 0x95, 62, 100}}))
                << "block " << b;
            continue;
        }
        if (b == 10) {
            both.clapForm->plugin()->reset(both.clapForm->plugin());
            both.vstForm->sendMidi(allSoundOff);
        }
        ASSERT_TRUE(both.step({}, {})) << "block " << b;
    }
}

}  // namespace
