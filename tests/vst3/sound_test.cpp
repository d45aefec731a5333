// The VST 3 form sounds as the VST 2.4 form, to the bit, for the same phrase: every factory
// program, parameter and program changes at odd frames inside host blocks, pitch bend and the
// controllers through the MIDI mapping, two rates, odd block sizes.
#include "vst3_fixture.h"

namespace vst3test {
namespace {

struct Case {
    double rate;
    int32_t blockSize;
};

class SameBits : public ::testing::TestWithParam<Case> {};

TEST_P(SameBits, EveryFactoryProgramThroughAPhraseOfChanges) {
    const Case c = GetParam();
    const int32_t frames = static_cast<int32_t>(c.rate * 0.3);
    for (int32_t program = 0; program < 16; ++program) {
        SCOPED_TRACE("program " + std::to_string(program));
        auto vst2 = loadVst2();
        auto vst3 = loadBundle();
        ASSERT_TRUE(vst2 && vst3);
        vst2->start(static_cast<float>(c.rate), c.blockSize);
        ASSERT_TRUE(vst3->start(c.rate, c.blockSize));
        std::vector<Step> steps = richPhrase(frames, (program + 5) % 16);
        steps.insert(steps.begin(), Step{Step::Program, 0, 0, static_cast<uint8_t>(program), 0, 0});
        const Rendered expected = renderVst2(*vst2, steps, frames, c.blockSize);
        const Rendered heard = renderVst3(*vst3, steps, frames, c.blockSize);
        ASSERT_EQ(heard.left.size(), expected.left.size());
        EXPECT_EQ(firstDifference(heard, expected), -1);
        float peak = 0.0f;
        for (float v : heard.left) peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 0.01f) << "the phrase must sound";
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, SameBits,
                         ::testing::Values(Case{44100.0, 333}, Case{96000.0, 1001}, Case{48000.0, 64}));

// A block of no frames (a host's parameter flush) takes the changes; they sound from the next
// block on, as a change at the start of that block would.
TEST(SameBitsFlush, ChangesOfAnEmptyBlockApplyAtTheNextBlock) {
    auto vst3 = loadBundle();
    auto reference = loadBundle();
    ASSERT_TRUE(vst3 && reference);
    ASSERT_TRUE(vst3->start(44100.0, 256));
    ASSERT_TRUE(reference->start(44100.0, 256));
    const std::vector<Step> notes{{Step::Note, 0, 0, 57, 100, 0}};
    std::vector<float> left(256), right(256);
    EXPECT_EQ(vst3->process(left.data(), right.data(), 0, {}, {{0, 5, 0.3}, {0, 100, 3 / 15.0}}), 0);
    Rendered flushed = renderVst3(*vst3, notes, 4096, 256);
    const std::vector<Step> atStart{
        {Step::Program, 0, 0, 3, 0, 0}, {Step::Parameter, 0, 0, 5, 0, 0.3f}, {Step::Note, 0, 0, 57, 100, 0}};
    Rendered direct = renderVst3(*reference, atStart, 4096, 256);
    EXPECT_EQ(firstDifference(flushed, direct), -1);
}

// Blocks whose outputs the processor cannot write (none, a mono bus, no buffers, 64-bit
// samples) are refused and take no inputs: a note sent with them is never heard.
TEST(SameBitsFlush, BlocksWithoutUsableOutputsAreRefusedAndTakeNoInputs) {
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst3);
    ASSERT_TRUE(vst3->start(44100.0, 256));
    fennomar::host::vst3::EventList events;
    Steinberg::Vst::Event note{};
    note.type = Steinberg::Vst::Event::kNoteOnEvent;
    note.noteOn = Steinberg::Vst::NoteOnEvent{0, 60, 0.0f, 0.9f, 0, -1};
    events.addEvent(note);
    std::vector<float> left(256), right(256);
    float* channels[2] = {left.data(), right.data()};
    for (int form = 0; form < 4; ++form) {
        Steinberg::Vst::AudioBusBuffers output;
        output.numChannels = form == 1 ? 1 : 2;
        output.channelBuffers32 = form == 2 ? nullptr : channels;
        Steinberg::Vst::ProcessData data;
        data.numSamples = 256;
        data.numOutputs = form == 0 ? 0 : 1;
        data.outputs = form == 0 ? nullptr : &output;
        data.symbolicSampleSize = form == 3 ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
        data.inputEvents = &events;
        EXPECT_EQ(vst3->processor()->process(data), Steinberg::kResultFalse) << form;
    }
    const Rendered after = renderVst3(*vst3, {}, 4096, 256);
    for (float v : after.left) ASSERT_EQ(v, 0.0f);
}

// Note velocities in 0..1 reach the instrument as the MIDI velocities of the stated rounding:
// the nearest of 0..127 to v x 127, at least 1 for a note on above 0.
TEST(SameBitsVelocity, NoteVelocitiesRoundToTheNearestMidiVelocity) {
    const struct {
        float velocity;
        int32_t midi;
    } cases[] = {{0.5f, 64}, {0.001f, 1}, {1.0f, 127}, {0.996f, 126}, {0.3f, 38}, {0.2f, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.velocity);
        auto vst2 = loadVst2();
        auto vst3 = loadBundle();
        ASSERT_TRUE(vst2 && vst3);
        vst2->start(44100.0f, 512);
        ASSERT_TRUE(vst3->start(44100.0, 512));
        const std::vector<Step> steps{{Step::Note, 17, 0, 64, c.midi, 0}};
        const Rendered expected = renderVst2(*vst2, steps, 4096, 512);
        Rendered heard;
        std::vector<float> left(512), right(512);
        for (int32_t start = 0; start < 4096; start += 512) {
            std::vector<fennomar::host::vst3::NoteEvent> notes;
            if (start == 0) notes.push_back({17, true, 0, 64, c.velocity});
            vst3->process(left.data(), right.data(), 512, notes, {});
            heard.left.insert(heard.left.end(), left.begin(), left.end());
            heard.right.insert(heard.right.end(), right.begin(), right.end());
        }
        EXPECT_EQ(firstDifference(heard, expected), -1);
    }
}

}  // namespace
}  // namespace vst3test
