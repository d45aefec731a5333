// A saved state restored in the orders real hosts use sounds exactly as the instance that
// saved it: edits of all four sound parameters, bank and program chunks.
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "plugin_fixture.h"

namespace {

using fennomar::host::Plugin;

constexpr float kRate = 48000.0f;
// playPhrase relies on the instance having been set up with this block size.
constexpr int32_t kBlock = 1024;

struct Rendered {
    std::vector<float> left, right;
    // Sample-exact equality. A NaN is unequal even to itself, so a take containing one never
    // matches.
    bool operator==(const Rendered& other) const { return left == other.left && right == other.right; }
};

// A short phrase in host blocks of kBlock frames: a chord, a bend and a late note.
Rendered playPhrase(Plugin& plugin) {
    struct Event {
        int32_t frame;
        uint8_t status, data1, data2;
    };
    // Each key pressed here is released by frame 36000, which leaves the rest of the phrase for
    // the release and the tails.
    const Event events[] = {{0, 0x90, 40, 110},   {0, 0x90, 52, 90},     {700, 0x90, 59, 127},
                            {9000, 0xE0, 0, 70},  {15000, 0x90, 76, 60}, {24000, 0x80, 40, 0},
                            {24000, 0x80, 52, 0}, {30000, 0x80, 59, 0},  {36000, 0x80, 76, 0}};
    // A whole number of blocks, 49152 frames or 1.024 s at 48 kHz, so there is no short last block
    // and entire channels can be appended.
    constexpr int32_t kFrames = 48 * kBlock;
    Rendered out;
    fennomar::host::AudioBuffers buffers(2, kBlock);
    for (int32_t start = 0; start < kFrames; start += kBlock) {
        std::vector<fennomar::host::MidiMessage> messages;
        // The frame becomes an offset into its block: the bend at 9000 goes into the block
        // starting at 8192, at offset 808.
        for (const Event& e : events)
            if (e.frame >= start && e.frame < start + kBlock)
                messages.push_back({e.frame - start, e.status, e.data1, e.data2});
        if (!messages.empty()) plugin.sendMidi(messages);
        plugin.process(buffers, kBlock);
        out.left.insert(out.left.end(), buffers.channel(0).begin(), buffers.channel(0).end());
        out.right.insert(out.right.end(), buffers.channel(1).begin(), buffers.channel(1).end());
    }
    return out;
}

// The edits a user made on the saved program: "Window", "Modulation", "HPF", "LPF".
struct Edit {
    int32_t index;
    float value;
};
// Parameters 2 and 3 are not edited, but readAll still reads and compares them.
constexpr Edit kEdits[] = {{0, 0.8f}, {1, 0.1f}, {4, 0.3f}, {5, 0.25f}};

// What the saving instance leaves behind: the chunks a host would store and the readings and sound
// a restored instance must reproduce. It stays empty if the plug-in cannot be loaded.
struct SavedSession {
    std::vector<uint8_t> bank, program;
    std::vector<float> values;  // the edited parameters as the host read them back
    std::vector<float> allValues;
    Rendered sound;
};

// Reads all six parameters. The comma operator also asks for each display text, whose result is
// dropped; as a host does this constantly, it must not disturb the state.
std::vector<float> readAll(Plugin& plugin) {
    std::vector<float> values;
    for (int32_t i = 0; i < 6; ++i) values.push_back(plugin.getParameter(i)), plugin.paramDisplay(i);
    return values;
}

// The order matters: the program is selected before the edits so that they land in it, and the
// chunks are taken before the phrase is played.
SavedSession saveSession(int32_t savedProgram) {
    SavedSession saved;
    auto plugin = loadFennomar();
    if (plugin == nullptr) return saved;
    plugin->start(kRate, kBlock);
    plugin->setProgram(savedProgram);
    for (const Edit& edit : kEdits) {
        plugin->setParameter(edit.index, edit.value);
        // Keeps the value read back, not the one passed in, because a host replays what the
        // plug-in reports.
        saved.values.push_back(plugin->getParameter(edit.index));
        plugin->paramDisplay(edit.index);
    }
    saved.bank = plugin->getChunk(false);
    saved.program = plugin->getChunk(true);
    saved.allValues = readAll(*plugin);
    saved.sound = playPhrase(*plugin);
    return saved;
}

// Saved on program 5, and on program 0, the one current while a reloading host replays the
// edited controls (the chunk then brings the same record again).
class StateRestore : public ::testing::TestWithParam<int32_t> {};

// Runs each host order on a fresh instance and checks the current program, the bank bytes, the
// parameters and finally the sound.
TEST_P(StateRestore, SoundsAsTheSavedInstanceInEveryHostOrder) {
    const int32_t kSavedProgram = GetParam();
    const SavedSession saved = saveSession(kSavedProgram);
    // 16 records of 328 bytes, 5248 in all. An empty session from a failed load stops here, before
    // its values are indexed.
    ASSERT_EQ(saved.bank.size(), 16u * 328u);
    ASSERT_EQ(saved.program.size(), 328u);

    struct Case {
        const char* what;
        // The lambdas capture by reference; saved and kSavedProgram outlive the loop that calls
        // them.
        std::function<void(Plugin&)> restore;
    };
    const Case cases[] = {
        {"session reload: rate, block size, edited controls on program 0, resume, program, bank chunk",
         [&](Plugin& p) {
             // The set-up is spelled out instead of calling start because the edits have to arrive
             // before resume.
             p.dispatch(vst::effOpen);
             p.setSampleRate(kRate);
             p.setBlockSize(kBlock);
             p.dispatch(vst::effSetBypass, 0, 0);
             // When the saved program is 5, these edits land in program 0, where they do not
             // belong. The bank chunk has to bring back program 0's own record as well, which the
             // byte comparison of the bank verifies.
             for (size_t k = 0; k < std::size(kEdits); ++k) p.setParameter(kEdits[k].index, saved.values[k]);
             p.resume();
             p.setProgram(kSavedProgram);
             p.setChunk(saved.bank.data(), saved.bank.size(), false);
         }},
        {"bank chunk with the saved program current",
         [&](Plugin& p) {
             p.start(kRate, kBlock);
             p.setProgram(kSavedProgram);
             p.setChunk(saved.bank.data(), saved.bank.size(), false);
         }},
        {"program chunk with the saved program current",
         [&](Plugin& p) {
             p.start(kRate, kBlock);
             p.setProgram(kSavedProgram);
             // A program chunk goes into the current program, so the selection must come first.
             // The other fifteen are unedited in both instances, so the whole bank still compares
             // equal.
             p.setChunk(saved.program.data(), saved.program.size(), true);
         }},
        {"bank chunk, then the current program selected again",
         [&](Plugin& p) {
             p.start(kRate, kBlock);
             p.setProgram(kSavedProgram);
             p.setChunk(saved.bank.data(), saved.bank.size(), false);
             // Selecting the program again must not bring back anything from before the chunk.
             p.setProgram(kSavedProgram);
         }},
        {"bank chunk before the program is selected",
         [&](Plugin& p) {
             p.start(kRate, kBlock);
             // The chunk arrives while the start-up program is current, so the edited record must
             // be kept until it is selected.
             p.setChunk(saved.bank.data(), saved.bank.size(), false);
             p.setProgram(kSavedProgram);
         }},
        {"rate and chunk before the plug-in is opened, as framework hosts do",
         [&](Plugin& p) {
             // Opening comes after the rate and block size here, and must not discard them. Resume
             // is the last call, after the chunk.
             p.setSampleRate(kRate);
             p.setBlockSize(kBlock);
             p.dispatch(vst::effOpen);
             p.setProgram(kSavedProgram);
             p.setChunk(saved.bank.data(), saved.bank.size(), false);
             p.resume();
         }},
    };
    for (const Case& c : cases) {
        auto plugin = loadFennomar();
        ASSERT_NE(plugin, nullptr);
        c.restore(*plugin);
        EXPECT_EQ(plugin->program(), kSavedProgram) << c.what;
        EXPECT_EQ(plugin->getChunk(false), saved.bank) << c.what;
        EXPECT_EQ(readAll(*plugin), saved.allValues) << c.what;
        // The sound comes last because the phrase leaves its bend and tails in the instance.
        // Comparing inside EXPECT_TRUE keeps the failure message to the case's name.
        EXPECT_TRUE(playPhrase(*plugin) == saved.sound) << c.what << ": the sound differs from the saved instance";
    }

    // The edits are audible: the factory program alone sounds different.
    auto factory = loadFennomar();
    ASSERT_NE(factory, nullptr);
    factory->start(kRate, kBlock);
    factory->setProgram(kSavedProgram);
    // Without this check, edits with no effect on the sound would let a restore that lost them
    // pass the sound comparison.
    EXPECT_FALSE(playPhrase(*factory) == saved.sound);
}

// A validator's state check on one instance: random parameters, save, random changes,
// restore: every parameter reads back as saved and the chunk is byte-identical.
INSTANTIATE_TEST_SUITE_P(SavedProgram, StateRestore, ::testing::Values(5, 0));

TEST(StateRestoreOnOneInstance, RandomEditsComeBack) {
    auto plugin = loadFennomar();
    ASSERT_NE(plugin, nullptr);
    plugin->start(44100.0f, 512);
    // A fixed seed, so a failing trial can be repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 50; ++trial) {
        plugin->setProgram(static_cast<int32_t>(random() % 16));
        for (int32_t i = 0; i < 6; ++i) plugin->setParameter(i, unit(random));
        const std::vector<uint8_t> bank = plugin->getChunk(false);
        const std::vector<float> values = readAll(*plugin);
        // Overwrites all six before the restore, so values that merely stayed in place cannot pass
        // as restored. The program is not changed in between.
        for (int32_t i = 0; i < 6; ++i) plugin->setParameter(i, unit(random));
        // A successful call returns the number of bytes it took.
        ASSERT_EQ(plugin->setChunk(bank.data(), bank.size(), false), static_cast<intptr_t>(bank.size()));
        // Exact equality is fair because values were read back after the edits, not taken from the
        // random numbers.
        EXPECT_EQ(readAll(*plugin), values) << "trial " << trial;
        EXPECT_EQ(plugin->getChunk(false), bank) << "trial " << trial;
    }
}

}  // namespace
