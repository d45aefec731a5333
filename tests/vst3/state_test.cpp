// State: a round trip into a fresh instance, the VST 2.4 form's state in the 'VstW' wrapper
// (bank and program forms, as a host passes it when this plug-in replaces that one), and
// streams that are not this plug-in's state.
#include <random>

#include "cli/preset_file.h"
#include "vst3_fixture.h"

namespace vst3test {
namespace {

using namespace Steinberg;
namespace preset = fennomar::preset;

constexpr int32_t kFrames = 20000;
constexpr int32_t kBlock = 500;

const std::vector<Step>& phrase() {
    static const std::vector<Step> steps{{Step::Note, 3, 0, 60, 100, 0},
                                         {Step::Note, 5, 0, 67, 80, 0},
                                         {Step::Controller, 9001, 0, 7, 64, 0},
                                         {Step::Note, 12001, 0, 60, 0, 0},
                                         {Step::Note, 12001, 0, 72, 120, 0}};
    return steps;
}

// The 'VstW' wrapper (header size 8: version 1, not bypassed) around a preset file image.
std::vector<uint8_t> wrapped(const std::vector<uint8_t>& block) {
    static const uint8_t header[16] = {'V', 's', 't', 'W', 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> out(sizeof header + block.size());
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(block.begin(), block.end(), out.begin() + sizeof header);
    return out;
}

// A VST 2.4 instance on program, with parameters changed as a user would.
// With playedBlock, one silent block is rendered on the program before the edits.
std::unique_ptr<fennomar::host::Plugin> editedVst2(int32_t program, bool playedBlock = false) {
    auto vst2 = loadVst2();
    if (!vst2) return vst2;
    vst2->start(44100.0f, kBlock);
    vst2->setProgram(program);
    if (playedBlock) {
        fennomar::host::AudioBuffers buffers(2, kBlock);
        vst2->process(buffers, kBlock);
    }
    vst2->setParameter(0, 0.61f);
    vst2->setParameter(4, 0.23f);
    vst2->setParameter(5, 0.71f);
    return vst2;
}

std::vector<uint8_t> chunkOf(fennomar::host::Plugin& vst2, preset::Kind kind, int32_t version) {
    preset::PresetFile file;
    file.kind = kind;
    file.version = version;
    file.fxId = vst2.effect()->uniqueID;
    file.fxVersion = 301;
    file.count = kind == preset::Kind::BankChunk ? 16 : 6;
    file.currentProgram = vst2.program();
    file.name = vst2.programName();
    file.chunk = vst2.getChunk(kind == preset::Kind::ProgramChunk);
    return preset::encode(file);
}

void expectSameParameters(Vst3Plugin& vst3, fennomar::host::Plugin& vst2) {
    for (int32 i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(static_cast<float>(vst3.controller()->getParamNormalized(i)), vst2.getParameter(i)) << i;
    EXPECT_NEAR(vst3.controller()->getParamNormalized(100), vst2.program() / 15.0, 1e-12);
}

TEST(Vst3State, RoundTripIntoAFreshInstanceKeepsSoundAndParameters) {
    auto first = loadBundle();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->start(44100.0, kBlock));
    // Edits as the host sends them: a program selection and parameter values.
    std::vector<float> left(kBlock), right(kBlock);
    first->process(left.data(), right.data(), kBlock, {},
                   {{0, 100, 11 / 15.0}, {7, 0, 0.61}, {9, 4, 0.23}, {11, 5, 0.71}});
    const std::vector<uint8_t> state = first->getState();
    ASSERT_FALSE(state.empty());

    auto fresh = loadBundle();
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->setState(state), kResultOk);
    EXPECT_EQ(fresh->getState(), state);
    ASSERT_TRUE(fresh->start(44100.0, kBlock));
    auto vst2 = editedVst2(11);
    ASSERT_TRUE(vst2);
    expectSameParameters(*fresh, *vst2);
    EXPECT_EQ(
        firstDifference(renderVst3(*fresh, phrase(), kFrames, kBlock), renderVst2(*vst2, phrase(), kFrames, kBlock)),
        -1);
}

struct WrappedCase {
    const char* name;
    preset::Kind kind;
    int32_t version;
    int32_t program;       // the VST 2.4 instance's program
    int32_t heardProgram;  // the program the VST 3 instance plays after the load
};

class Vst3VstWState : public ::testing::TestWithParam<WrappedCase> {};

TEST_P(Vst3VstWState, Vst2StateLoadsWithItsSound) {
    const WrappedCase c = GetParam();
    auto vst2 = editedVst2(c.program, c.kind == preset::Kind::ProgramChunk);
    ASSERT_TRUE(vst2);
    const std::vector<uint8_t> image = wrapped(chunkOf(*vst2, c.kind, c.version));
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst3);
    if (c.kind == preset::Kind::ProgramChunk) {
        // A program lands in the current slot: the instance is on the same program first (one
        // block played on it, as the VST 2.4 instance).
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(vst3->start(44100.0, kBlock));
        vst3->process(left.data(), right.data(), 0, {}, {{0, 100, c.program / 15.0}});
        vst3->process(left.data(), right.data(), kBlock, {}, {});
        vst3->controller()->setParamNormalized(100, c.program / 15.0);
        vst3->stop();
    }
    ASSERT_EQ(vst3->setState(image), kResultOk);
    ASSERT_TRUE(vst3->start(44100.0, kBlock));
    vst2->setProgram(c.heardProgram);
    expectSameParameters(*vst3, *vst2);
    EXPECT_EQ(
        firstDifference(renderVst3(*vst3, phrase(), kFrames, kBlock), renderVst2(*vst2, phrase(), kFrames, kBlock)),
        -1);
    // The same block without the wrapper loads too.
    EXPECT_EQ(vst3->setState(chunkOf(*vst2, c.kind, c.version)), kResultOk);
}

INSTANTIATE_TEST_SUITE_P(Forms, Vst3VstWState,
                         ::testing::Values(WrappedCase{"BankVersion1", preset::Kind::BankChunk, 1, 0, 0},
                                           WrappedCase{"BankVersion2", preset::Kind::BankChunk, 2, 6, 6},
                                           WrappedCase{"Program", preset::Kind::ProgramChunk, 1, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Vst3State, GarbageAndTruncatedStreamsAreRefusedWithoutHarm) {
    auto vst2 = editedVst2(2);
    auto vst3 = loadBundle();
    ASSERT_TRUE(vst2 && vst3);
    const std::vector<uint8_t> good = vst3->getState();
    const std::vector<uint8_t> bank = wrapped(chunkOf(*vst2, preset::Kind::BankChunk, 2));
    std::vector<std::vector<uint8_t>> bad{
        {}, {'V', 's', 't', 'W'}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}};
    for (size_t cut : {size_t(15), size_t(16), size_t(40), size_t(171), size_t(176), bank.size() - 1})
        bad.emplace_back(bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<uint8_t> otherPlugin = bank;
    otherPlugin[16 + 16] ^= 0x20;  // fxID
    bad.push_back(otherPlugin);
    std::vector<uint8_t> badProgram = bank;
    badProgram[16 + 28 + 3] = 16;  // current program outside the bank
    bad.push_back(badProgram);
    std::vector<uint8_t> badRecord = bank;
    badRecord[16 + 160] ^= 0xFF;  // the first record's header
    bad.push_back(badRecord);
    std::vector<uint8_t> hugeHeader = bank;
    hugeHeader[4] = 0x7F;  // the wrapper's header size
    bad.push_back(hugeHeader);
    std::mt19937 random(7);
    for (int n = 0; n < 20; ++n) {
        std::vector<uint8_t> noise(static_cast<size_t>(random() % 7000));
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        bad.push_back(noise);
    }
    for (size_t i = 0; i < bad.size(); ++i) {
        fennomar::host::vst3::MemoryStream stream(bad[i]);
        EXPECT_NE(vst3->component()->setState(&stream), kResultOk) << "case " << i;
        fennomar::host::vst3::MemoryStream again(bad[i]);
        EXPECT_NE(vst3->controller()->setComponentState(&again), kResultOk) << "case " << i;
    }
    EXPECT_EQ(vst3->getState(), good);
    EXPECT_NE(vst3->component()->setState(nullptr), kResultOk);
}

}  // namespace
}  // namespace vst3test
