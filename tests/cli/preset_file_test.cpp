// .fxp/.fxb files: the layout we write, files in other writers' conventions, truncated
// files, and round trips through the plug-in.
#include "cli/preset_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/plugin_setup.h"
#include "host/vst_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Tests preset files first as plain bytes, through encode and decode, and then against the loaded
// plug-in, through capturePreset and applyPreset. sample supplies a file of the wanted kind, which
// the byte tests encode and then compare, alter or cut short. The plug-in tests take the factory
// bank before they load anything and use it as the measure of what a load may change. The constant
// is the ID that the plug-in's presets carry; its bytes spell 'Qzvk'.
constexpr int32_t kQzvk = 0x517A766B;

// The caller must make sure that four bytes exist at offset. The casts come before the shifts
// because a byte of 0x80 or more, shifted by 24 as an int, would not fit.
uint32_t beAt(const Bytes& bytes, size_t offset) {
    return (uint32_t(bytes[offset]) << 24) | (uint32_t(bytes[offset + 1]) << 16) | (uint32_t(bytes[offset + 2]) << 8) |
           uint32_t(bytes[offset + 3]);
}

void putBe(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Takes a fixed length and keeps zero bytes, so the padding of a name field can be compared too.
std::string textAt(const Bytes& bytes, size_t offset, size_t length) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), length);
}

Bytes someChunk(size_t size) {
    Bytes chunk(size);
    // Runs 3, 10, 17 and so on, and repeats only after 256 bytes, so a chunk read a few bytes off
    // its place does not compare equal.
    for (size_t i = 0; i < size; ++i) chunk[i] = static_cast<uint8_t>(i * 7 + 3);
    return chunk;
}

fennomar::preset::PresetFile sample(fennomar::preset::Kind kind) {
    fennomar::preset::PresetFile file;
    file.kind = kind;
    file.fxId = kQzvk;
    file.fxVersion = 1;
    switch (kind) {
    case fennomar::preset::Kind::ProgramChunk:
        file.name = "E.Guitar 3";
        file.chunk = someChunk(328);
        // In a program file the count is the number of parameters, even when the contents are a
        // chunk; in a bank it is the number of programs.
        file.count = 6;
        break;
    case fennomar::preset::Kind::BankChunk:
        // Sixteen program records of 328 bytes each.
        file.chunk = someChunk(5248);
        file.count = 16;
        break;
    case fennomar::preset::Kind::ProgramParams:
        file.name = "Soft";
        file.params = {0.0f, 0.25f, 1.0f};
        file.count = 3;
        break;
    case fennomar::preset::Kind::BankParams:
        file.programs = {{"One", {0.5f, 0.125f}}, {"Two", {1.0f, 0.0f}}};
        file.count = 2;
        break;
    }
    return file;
}

void expectSame(const fennomar::preset::PresetFile& a, const fennomar::preset::PresetFile& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.fxId, b.fxId);
    EXPECT_EQ(a.fxVersion, b.fxVersion);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.chunk, b.chunk);
    EXPECT_EQ(a.params, b.params);
    // Leaves the helper on a mismatch, before the loop could index past the end of b.programs.
    ASSERT_EQ(a.programs.size(), b.programs.size());
    for (size_t i = 0; i < a.programs.size(); ++i) {
        EXPECT_EQ(a.programs[i].name, b.programs[i].name);
        EXPECT_EQ(a.programs[i].params, b.programs[i].params);
    }
}

TEST(PresetFile, ChunkFilesHaveTheStandardBigEndianLayout) {
    const Bytes program = fennomar::preset::encode(sample(fennomar::preset::Kind::ProgramChunk));
    // The chunk starts at 60: 28 bytes of header fields, 28 of name and 4 of chunk size.
    ASSERT_EQ(program.size(), 60u + 328u);
    EXPECT_EQ(textAt(program, 0, 4), "CcnK");
    // The size field leaves out the identifier and itself: 388 - 8 = 380.
    EXPECT_EQ(beAt(program, 4), program.size() - 8);
    EXPECT_EQ(textAt(program, 8, 4), "FPCh");
    EXPECT_EQ(beAt(program, 12), 1u);
    EXPECT_EQ(textAt(program, 16, 4), "Qzvk");
    EXPECT_EQ(beAt(program, 20), 1u);
    EXPECT_EQ(beAt(program, 24), 6u);
    // The 10 characters of the name are padded with 18 zeros to fill the field.
    EXPECT_EQ(textAt(program, 28, 28), std::string("E.Guitar 3") + std::string(18, '\0'));
    EXPECT_EQ(beAt(program, 56), 328u);
    EXPECT_EQ(Bytes(program.begin() + 60, program.end()), someChunk(328));

    const Bytes bank = fennomar::preset::encode(sample(fennomar::preset::Kind::BankChunk));
    // A bank has a field of 128 bytes in place of the name, so its chunk starts at 28 + 128 + 4 =
    // 160.
    ASSERT_EQ(bank.size(), 160u + 5248u);
    EXPECT_EQ(textAt(bank, 8, 4), "FBCh");
    EXPECT_EQ(beAt(bank, 24), 16u);
    EXPECT_EQ(textAt(bank, 28, 128), std::string(128, '\0'));
    EXPECT_EQ(beAt(bank, 156), 5248u);
    EXPECT_EQ(Bytes(bank.begin() + 160, bank.end()), someChunk(5248));
}

TEST(PresetFile, EveryKindRoundTrips) {
    for (fennomar::preset::Kind kind : {fennomar::preset::Kind::ProgramChunk, fennomar::preset::Kind::BankChunk,
                                        fennomar::preset::Kind::ProgramParams, fennomar::preset::Kind::BankParams}) {
        const fennomar::preset::PresetFile original = sample(kind);
        const Bytes bytes = fennomar::preset::encode(original);
        fennomar::preset::PresetFile decoded;
        std::string error;
        ASSERT_TRUE(fennomar::preset::decode(bytes.data(), bytes.size(), decoded, error)) << int(kind) << ": " << error;
        expectSame(original, decoded);
    }
}

TEST(PresetFile, ReadsOtherWritersConventions) {
    const Bytes ours = fennomar::preset::encode(sample(fennomar::preset::Kind::ProgramChunk));
    // The byte size as the whole file, as the file less the 8 header bytes, as 0, as garbage;
    // bytes after the chunk; a name that fills its whole field without a terminator.
    std::vector<Bytes> variants;
    // The size field must not decide how much is read: even 0 or 60 has to yield the full chunk,
    // whose own length stands at offset 56.
    for (uint32_t byteSize : {uint32_t(ours.size()), uint32_t(ours.size() - 8), 0u, 0xFFFFFFFFu, 60u}) {
        Bytes file = ours;
        putBe(file, 4, byteSize);
        variants.push_back(file);
    }
    Bytes padded = ours;
    padded.insert(padded.end(), 16, 0);
    variants.push_back(padded);
    for (const Bytes& file : variants) {
        fennomar::preset::PresetFile decoded;
        std::string error;
        ASSERT_TRUE(fennomar::preset::decode(file.data(), file.size(), decoded, error)) << error;
        EXPECT_EQ(decoded.chunk, someChunk(328));
        EXPECT_EQ(decoded.name, "E.Guitar 3");
    }
    Bytes fullName = ours;
    // Fills offsets 28 to 55, so the reader must stop at the end of the field and not run on into
    // the chunk size.
    std::memset(fullName.data() + 28, 'x', 28);
    fennomar::preset::PresetFile decoded;
    std::string error;
    ASSERT_TRUE(fennomar::preset::decode(fullName.data(), fullName.size(), decoded, error)) << error;
    EXPECT_EQ(decoded.name, std::string(28, 'x'));

    // A version-2 bank names its current program in the first field after the count.
    fennomar::preset::PresetFile bank = sample(fennomar::preset::Kind::BankChunk);
    bank.version = 2;
    bank.currentProgram = 9;
    const Bytes bytes = fennomar::preset::encode(bank);
    EXPECT_EQ(beAt(bytes, 28), 9u);
    ASSERT_TRUE(fennomar::preset::decode(bytes.data(), bytes.size(), decoded, error)) << error;
    EXPECT_EQ(decoded.currentProgram, 9);
}

TEST(PresetFile, RefusesTruncatedAndForeignFiles) {
    for (fennomar::preset::Kind kind : {fennomar::preset::Kind::ProgramChunk, fennomar::preset::Kind::BankChunk,
                                        fennomar::preset::Kind::ProgramParams, fennomar::preset::Kind::BankParams}) {
        const Bytes bytes = fennomar::preset::encode(sample(kind));
        // Tries each length short of the full one, from an empty file on; even that must be
        // reported as truncated, not as a foreign file.
        for (size_t size = 0; size < bytes.size(); ++size) {
            fennomar::preset::PresetFile decoded;
            std::string error;
            EXPECT_FALSE(fennomar::preset::decode(bytes.data(), size, decoded, error)) << int(kind) << " at " << size;
            EXPECT_NE(error.find("truncated"), std::string::npos) << int(kind) << " at " << size << ": " << error;
        }
    }
    // Each case overwrites four bytes of a good program file, so only the field at that offset can
    // cause the refusal. The last one is -16 as a signed size and must not be taken as a length.
    const struct {
        const char* name;
        size_t offset;
        const char* value;
        const char* reason;
    } cases[] = {
        {"not a preset", 0, "RIFF", "not a VST preset file"},
        {"unknown type", 8, "FxXX", "unknown preset type 'FxXX'"},
        {"format version 3", 12, "\0\0\0\3", "unsupported preset format version 3"},
        {"negative chunk size", 56, "\xFF\xFF\xFF\xF0", "truncated"},
    };
    for (const auto& c : cases) {
        Bytes bytes = fennomar::preset::encode(sample(fennomar::preset::Kind::ProgramChunk));
        // Copies exactly four bytes, because the version value contains zeros that would end a
        // string copy.
        std::memcpy(bytes.data() + c.offset, c.value, 4);
        fennomar::preset::PresetFile decoded;
        std::string error;
        EXPECT_FALSE(fennomar::preset::decode(bytes.data(), bytes.size(), decoded, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

class PresetPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        plugin = fennomar::host::Plugin::load(FENNOMAR_PLUGIN_PATH, error);
        // A fatal failure here makes GoogleTest skip the test body, which would otherwise use a
        // null plug-in.
        ASSERT_NE(plugin, nullptr) << error;
        plugin->start(44100.0f, 512);
    }
    // Sends a preset through its file form and back, so the plug-in tests cover encoding and
    // decoding as well. A failed decode is recorded, but the test goes on with what was decoded.
    fennomar::preset::PresetFile throughFile(const fennomar::preset::PresetFile& file) {
        const Bytes bytes = fennomar::preset::encode(file);
        fennomar::preset::PresetFile decoded;
        std::string error;
        EXPECT_TRUE(fennomar::preset::decode(bytes.data(), bytes.size(), decoded, error)) << error;
        return decoded;
    }
    std::unique_ptr<fennomar::host::Plugin> plugin;
};

TEST_F(PresetPluginTest, ProgramAndBankRoundTrip) {
    const Bytes factoryBank = plugin->getChunk(false);
    ASSERT_EQ(factoryBank.size(), 16u * 328u);

    plugin->setProgram(3);
    const fennomar::preset::PresetFile program = throughFile(fennomar::setup::capturePreset(*plugin, false));
    EXPECT_EQ(program.kind, fennomar::preset::Kind::ProgramChunk);
    EXPECT_EQ(program.name, plugin->programNameIndexed(3));
    EXPECT_EQ(program.fxId, kQzvk);
    const fennomar::preset::PresetFile bank = throughFile(fennomar::setup::capturePreset(*plugin, true));
    // Program 3 was selected in between, so this also shows that selecting a program leaves the
    // bank's data alone.
    EXPECT_EQ(bank.chunk, factoryBank);

    // Program 3 loaded into program 7: entry 7 becomes a copy of entry 3, nothing else changes.
    plugin->setProgram(7);
    std::string error;
    // A program preset goes into the current program, which is why 7 is selected first.
    ASSERT_TRUE(fennomar::setup::applyPreset(*plugin, program, error)) << error;
    Bytes expected = factoryBank;
    // Copies bytes 984 to 1311, entry 3, over the 328 bytes from 2296 on, entry 7.
    std::copy(factoryBank.begin() + 3 * 328, factoryBank.begin() + 4 * 328, expected.begin() + 7 * 328);
    EXPECT_EQ(plugin->getChunk(false), expected);
    EXPECT_EQ(plugin->programName(), plugin->programNameIndexed(3));

    // The saved bank restores the factory bank.
    ASSERT_TRUE(fennomar::setup::applyPreset(*plugin, bank, error)) << error;
    EXPECT_EQ(plugin->getChunk(false), factoryBank);
}

TEST_F(PresetPluginTest, RefusesPresetsThatDoNotFit) {
    const Bytes factoryBank = plugin->getChunk(false);
    fennomar::preset::PresetFile foreign = fennomar::setup::capturePreset(*plugin, false);
    // The rest of the preset comes straight from the plug-in, so the ID alone must cause the
    // refusal.
    foreign.fxId = 0x41626364;  // 'Abcd'
    std::string error;
    EXPECT_FALSE(fennomar::setup::applyPreset(*plugin, foreign, error));
    EXPECT_NE(error.find("another plug-in (ID 'Abcd'"), std::string::npos) << error;

    fennomar::preset::PresetFile garbage = fennomar::setup::capturePreset(*plugin, false);
    // Size and ID are right, so the refusal has to come from the contents.
    garbage.chunk.assign(328, 0xAB);
    EXPECT_FALSE(fennomar::setup::applyPreset(*plugin, garbage, error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;

    fennomar::preset::PresetFile params;
    params.kind = fennomar::preset::Kind::ProgramParams;
    params.fxId = kQzvk;
    params.params = {0.5f};
    EXPECT_FALSE(fennomar::setup::applyPreset(*plugin, params, error));
    EXPECT_NE(error.find("1 parameter values, the plug-in has 6"), std::string::npos) << error;
    // After three refusals the bank must be byte for byte what it was: a rejected preset leaves
    // nothing half loaded.
    EXPECT_EQ(plugin->getChunk(false), factoryBank);
}

}  // namespace
