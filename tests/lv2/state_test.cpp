// State: save and restore into a fresh instance (the same bits and port values), the VST 2.4
// bank chunk as LV2 state, the factory presets, and malformed state refused without harm.
#include <cstring>

#include "lv2_fixture.h"

namespace lv2test {
namespace {

using fennomar::host::Lv2Property;

constexpr const char* kBank = "urn:qel:fennomar#bank";
constexpr const char* kProgram = "urn:qel:fennomar#program";
constexpr const char* kChunk = "http://lv2plug.in/ns/ext/atom#Chunk";
constexpr const char* kInt = "http://lv2plug.in/ns/ext/atom#Int";

// Edits of two programs, the filters included: program 3 at frame 0, program 9 at frame 400.
std::vector<Step> edits() {
    return {program(0, 3),   param(0, 4, 1234),   param(0, 5, 4321),  param(0, 0, 5),
            program(400, 9), param(400, 5, 3000), param(400, 2, -17), param(400, 3, 77)};
}

std::vector<uint8_t> bytesOf(int32_t v) {
    std::vector<uint8_t> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

class State : public Lv2Test {};

// What sounds depends on when programs were made current (their delay lines start anew, and
// the engine keeps some history across a change), so the fresh instance goes through the same
// programs at the same frames, without the edits, and the restore comes at the frame where
// the saved instance changed to the saved program.
TEST_F(State, RestoredIntoAFreshInstanceSoundsAndReadsAsSaved) {
    auto saved = loadLv2(48000.0f);
    auto fresh = loadLv2(48000.0f);
    ASSERT_TRUE(saved && fresh);
    playLv2(*saved, edits(), blocksFor(500, {100}));
    const std::string text = saved->saveState();
    ASSERT_FALSE(text.empty());
    playLv2(*fresh, {program(0, 3)}, blocksFor(400, {100}));
    ASSERT_TRUE(fresh->restoreState(text));
    playLv2(*fresh, {}, blocksFor(100, {100}));
    for (uint32_t port = fennomar::kLv2FirstParam; port <= fennomar::kLv2Program; ++port)
        EXPECT_EQ(fresh->control(port), saved->control(port)) << "port " << port;
    EXPECT_EQ(fresh->control(fennomar::kLv2Program), 9.0f);
    EXPECT_EQ(fresh->control(fennomar::kLv2FirstParam + 5), 3000.0f);
    const std::vector<int32_t> blocks = blocksFor(9600, {480});
    const Rendered a = playLv2(*saved, phrase(), blocks);
    const Rendered b = playLv2(*fresh, phrase(), blocks);
    EXPECT_TRUE(audible(a));
    EXPECT_EQ(firstDifference(a, b), -1);
    EXPECT_EQ(fresh->saveState(), saved->saveState());
}

// A host may save before a run has applied its port changes (a preset chosen while nothing
// plays): the state keeps what run had applied, so the restored instance applies those
// changes at its first run as the saved one would have.
TEST_F(State, PortChangesNotYetRunAreAppliedAfterARestore) {
    auto saved = loadLv2(44100.0f);
    auto fresh = loadLv2(44100.0f);
    auto played = loadLv2(44100.0f);
    ASSERT_TRUE(saved && fresh && played);
    for (Lv2Plugin* p : {saved.get(), played.get()}) {
        p->setControl(fennomar::kLv2Program, 15.0f);
        p->setControl(fennomar::kLv2FirstParam + 5, 3333.0f);
    }
    ASSERT_TRUE(fresh->restoreState(saved->saveState()));
    EXPECT_EQ(fresh->control(fennomar::kLv2Program), 15.0f);
    const std::vector<int32_t> blocks = blocksFor(9600, {512});
    const Rendered a = playLv2(*played, phrase(), blocks);
    EXPECT_EQ(firstDifference(a, playLv2(*fresh, phrase(), blocks)), -1);
    EXPECT_EQ(firstDifference(a, playLv2(*saved, phrase(), blocks)), -1);
}

// The bank as state is the VST 2.4 bank chunk: restored into either form, the same bits.
TEST_F(State, TheVstBankChunkRestoresAsLv2State) {
    std::vector<uint8_t> bank;
    int32_t current = 0;
    {
        auto edited = loadVst(44100.0f);
        ASSERT_TRUE(edited);
        playVst(*edited, edits(), blocksFor(500, {100}));
        bank = edited->getChunk(false);
        current = edited->program();
    }
    ASSERT_EQ(bank.size(), 16u * 328u);
    ASSERT_EQ(current, 9);
    auto vst = loadVst(44100.0f);
    auto lv2 = loadLv2(44100.0f);
    ASSERT_TRUE(vst && lv2);
    vst->setChunk(bank.data(), bank.size(), false);
    vst->setProgram(current);
    EXPECT_EQ(lv2->restoreProperties({{kBank, kChunk, bank}, {kProgram, kInt, bytesOf(current)}}), 0);
    // The ports hold their defaults: the run after a restore takes them as they are.
    const std::vector<int32_t> blocks = blocksFor(9600, {333});
    EXPECT_EQ(firstDifference(playVst(*vst, phrase(), blocks), playLv2(*lv2, phrase(), blocks)), -1);
}

TEST_F(State, EveryPresetLoadsItsProgram) {
    auto lv2 = loadLv2(44100.0f);
    auto names = loadVst(44100.0f);
    ASSERT_TRUE(lv2 && names);
    const std::vector<std::string> presets = lv2->presets();
    ASSERT_EQ(presets.size(), 16u);
    const std::vector<int32_t> blocks = blocksFor(2400, {600});
    const std::vector<Step> notes = {midi(0, 0x90, 57, 100), midi(5, 0x90, 64, 100)};
    for (int32_t k = 0; k < 16; ++k) {
        const std::string uri = std::string(fennomar::kLv2Uri) + "#preset" + std::to_string(k + 1);
        SCOPED_TRACE(uri);
        EXPECT_EQ(lv2->presetLabel(uri), names->programNameIndexed(k));
        auto instance = loadLv2(44100.0f);
        auto vst = loadVst(44100.0f);
        ASSERT_TRUE(instance && vst && instance->loadPreset(uri));
        EXPECT_EQ(instance->control(fennomar::kLv2Program), static_cast<float>(k));
        std::vector<Step> script = notes;
        script.insert(script.begin(), program(0, k));
        const Rendered expected = playVst(*vst, script, blocks);
        EXPECT_EQ(firstDifference(expected, playLv2(*instance, notes, blocks)), -1);
    }
}

TEST_F(State, MalformedStateIsRefusedWithoutHarm) {
    auto untouched = loadLv2(44100.0f);
    auto target = loadLv2(44100.0f);
    ASSERT_TRUE(untouched && target);
    std::vector<uint8_t> bank(16 * 328);
    {
        auto vst = loadVst(44100.0f);
        ASSERT_TRUE(vst);
        vst->setProgram(4);
        vst->setParameter(5, 0.1f);
        bank = vst->getChunk(false);
    }
    std::vector<uint8_t> garbage(bank.size());
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    const std::vector<uint8_t> truncated(bank.begin(), bank.end() - 1);
    std::vector<uint8_t> longer = bank;
    longer.push_back(0);
    const std::vector<std::pair<const char*, std::vector<Lv2Property>>> cases = {
        {"no properties", {}},
        {"no program", {{kBank, kChunk, bank}}},
        {"no bank", {{kProgram, kInt, bytesOf(2)}}},
        {"garbage bank", {{kBank, kChunk, garbage}, {kProgram, kInt, bytesOf(2)}}},
        {"truncated bank", {{kBank, kChunk, truncated}, {kProgram, kInt, bytesOf(2)}}},
        {"longer bank", {{kBank, kChunk, longer}, {kProgram, kInt, bytesOf(2)}}},
        {"bank of another type", {{kBank, "http://lv2plug.in/ns/ext/atom#String", bank}, {kProgram, kInt, bytesOf(2)}}},
        {"program 16", {{kBank, kChunk, bank}, {kProgram, kInt, bytesOf(16)}}},
        {"program -1", {{kBank, kChunk, bank}, {kProgram, kInt, bytesOf(-1)}}},
        {"program of another type",
         {{kBank, kChunk, bank}, {kProgram, "http://lv2plug.in/ns/ext/atom#Float", bytesOf(2)}}},
        {"program of two bytes", {{kBank, kChunk, bank}, {kProgram, kInt, {2, 0}}}},
    };
    for (const auto& [name, properties] : cases) EXPECT_NE(target->restoreProperties(properties), 0) << name;
    const std::vector<int32_t> blocks = blocksFor(4800, {480});
    EXPECT_EQ(firstDifference(playLv2(*untouched, phrase(), blocks), playLv2(*target, phrase(), blocks)), -1);
    EXPECT_EQ(target->saveState(), untouched->saveState());
    // The same bank with a valid program is taken.
    EXPECT_EQ(target->restoreProperties({{kBank, kChunk, bank}, {kProgram, kInt, bytesOf(4)}}), 0);
    EXPECT_NE(target->saveState(), untouched->saveState());
}

}  // namespace
}  // namespace lv2test
