// The component's side of the connection: a message with one record of this instrument is
// restored as a preset of the current program and heard; any other message, a block that is
// not one record, or a record that is not this instrument's changes nothing.
#include <cstring>

#include "vst3_fixture.h"

namespace vst3test {
namespace {

using namespace Steinberg;

constexpr int32_t kBlock = 300;
constexpr int32_t kFrames = 9000;
constexpr int32_t kRecordSize = 328;

const std::vector<Step>& phrase() {
    static const std::vector<Step> steps{{Step::Note, 1, 0, 57, 100, 0}, {Step::Note, 4500, 0, 64, 90, 0}};
    return steps;
}

TEST(Vst3Message, ARecordIsHeardAsTheCurrentProgramAndOtherMessagesChangeNothing) {
    // The record: program 9 of a VST 2.4 instance, sent while the component is on program 4.
    auto vst2 = loadVst2();
    ASSERT_TRUE(vst2);
    vst2->setProgram(9);
    const std::vector<uint8_t> record = vst2->getChunk(true);
    ASSERT_EQ(record.size(), static_cast<size_t>(kRecordSize));

    auto vst3 = loadBundle();
    ASSERT_TRUE(vst3);
    ASSERT_TRUE(vst3->start(44100.0, kBlock));
    std::vector<float> left(kBlock), right(kBlock);
    vst3->process(left.data(), right.data(), kBlock, {}, {{0, 100, 4 / 15.0}});
    const std::vector<uint8_t> before = vst3->getState();

    std::vector<uint8_t> garbage(record);
    std::memset(garbage.data(), 0xA5, 44);  // the record's header
    std::vector<uint8_t> longer(record);
    longer.insert(longer.end(), record.begin(), record.end());
    const struct {
        const char* what;
        const char* id;
        const char* attribute;
        const std::vector<uint8_t>* block;
        size_t size;
    } refused[] = {
        {"another message", "Other", "record", &record, record.size()},
        {"no record attribute", kRecordMessage, nullptr, &record, 0},
        {"another attribute", kRecordMessage, "bytes", &record, record.size()},
        {"a truncated record", kRecordMessage, "record", &record, 100},
        {"two records", kRecordMessage, "record", &longer, longer.size()},
        {"not this instrument's record", kRecordMessage, "record", &garbage, garbage.size()},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(notifyComponent(*vst3, c.id, c.attribute, c.block->data(), static_cast<uint32>(c.size)), kResultFalse)
            << c.what;
        EXPECT_EQ(vst3->getState(), before) << c.what;
    }

    ASSERT_EQ(notifyComponent(*vst3, kRecordMessage, "record", record.data(), kRecordSize), kResultOk);
    // The VST 2.4 form on program 4 after the same block, given the record as a preset chunk.
    auto reference = loadVst2();
    ASSERT_TRUE(reference);
    reference->start(44100.0f, kBlock);
    reference->setProgram(4);
    fennomar::host::AudioBuffers buffers(2, kBlock);
    reference->process(buffers, kBlock);
    ASSERT_NE(reference->setChunk(record.data(), record.size(), true), 0);
    EXPECT_NE(vst3->getState(), before);
    EXPECT_EQ(firstDifference(renderVst3(*vst3, phrase(), kFrames, kBlock),
                              renderVst2(*reference, phrase(), kFrames, kBlock)),
              -1);
}

}  // namespace
}  // namespace vst3test
