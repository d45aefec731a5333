// The processor's process call, program-change parameters included, allocates nothing: the
// host's event lists, parameter changes and buffers are made before the allocator's hooks go
// in, and the calls go straight to the processor. The sanitizer's allocator sees the plug-in's
// allocations too.
#include <deque>

#include "tests/allocation_count.h"
#include "vst3_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
namespace vst3test {
namespace {

using namespace Steinberg;

TEST(Vst3Realtime, ProcessAllocatesNothingWithProgramChangesAndMappedControllers) {
    constexpr int kBlocks = 40;
    constexpr int32_t kFrames = 512;
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst3);
    ASSERT_TRUE(vst3->start(44100.0, kFrames));
    // Every block: notes, a program change at an odd frame, parameter values, the volume
    // controller and pitch bend of channel 1 through their mapped parameters.
    std::deque<fennomar::host::vst3::EventList> events(kBlocks);
    std::deque<fennomar::host::vst3::ParameterChanges> changes(kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < 24; ++i) {
            Vst::Event e{};
            e.sampleOffset = (i * 37 + b) % kFrames;
            const int16 key = static_cast<int16>(36 + (i * 5 + b) % 48);
            if (i % 2 == 0) {
                e.type = Vst::Event::kNoteOnEvent;
                e.noteOn = Vst::NoteOnEvent{0, key, 0.0f, 0.7f, 0, -1};
            } else {
                e.type = Vst::Event::kNoteOffEvent;
                e.noteOff = Vst::NoteOffEvent{0, key, 0.0f, -1, 0.0f};
            }
            events[size_t(b)].addEvent(e);
        }
        int32 index = 0;
        changes[size_t(b)].addParameterData(100, index)->addPoint(101 + b, (b % 16) / 15.0, index);
        changes[size_t(b)].addParameterData(5, index)->addPoint(33, 0.02 * b, index);
        changes[size_t(b)].addParameterData(1000 + 2, index)->addPoint(7, b / 40.0, index);  // CC 7, channel 1
        changes[size_t(b)].addParameterData(1000, index)->addPoint(301, b / 40.0, index);    // pitch bend
    }
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    Vst::AudioBusBuffers output;
    output.numChannels = 2;
    output.channelBuffers32 = channels;
    Vst::ProcessData data;
    data.numSamples = kFrames;
    data.numOutputs = 1;
    data.outputs = &output;
    Vst::IAudioProcessor* processor = vst3->processor();

    ASSERT_TRUE(allocation_count::installed());
    allocation_count::all = 0;
    for (int b = 0; b < kBlocks; ++b) {
        data.inputEvents = &events[size_t(b)];
        data.inputParameterChanges = &changes[size_t(b)];
        processor->process(data);
    }
    const int counted = allocation_count::all.load();
    std::vector<int> probe(3);  // the hook itself works
    const int afterProbe = allocation_count::all.load();
    EXPECT_EQ(counted, 0);
    EXPECT_GT(afterProbe, counted);
}

}  // namespace
}  // namespace vst3test
#endif
