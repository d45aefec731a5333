// Program selection, program names and the state chunks as the host sees them.
#include <cstring>
#include <random>

#include "plugin_fixture.h"

namespace {

// Drives the plug-in through its host wrapper and compares the state chunks it hands out and takes
// in byte by byte. A bank is sixteen records of 328 bytes laid end to end, and a single-program
// chunk is one such record. Tests usually save the bank first, build altered copies of it, send
// them with setChunk and read the bank again to see which slots changed. Where a loop runs several
// cases that replace records, the saved bank is put back between them, since the plug-in lives
// through the whole test.
constexpr size_t kRecord = 328;
// That is 5248 bytes with no header before the first record, so record k starts at k x 328; record
// 3 starts at byte 984.
constexpr size_t kBank = 16 * kRecord;

std::string nameOf(const std::vector<uint8_t>& chunk, size_t record) {
    // The name starts 44 bytes into a record, so that of record 2 is at byte 700. Reading stops at
    // the first zero byte, so the name must have one within its field.
    return reinterpret_cast<const char*>(chunk.data() + record * kRecord + 44);
}

// A valid record (header of the bank's own records) named name, with its settings bytes
// filled from seed.
std::vector<uint8_t> recordNamed(const std::vector<uint8_t>& model, const char* name, uint8_t fill) {
    // Just the first record of the model is taken, so a whole bank can be passed. Its 44 header
    // bytes stay as they are, which keeps the record acceptable to setChunk.
    std::vector<uint8_t> record(model.begin(), model.begin() + kRecord);
    std::memset(record.data() + 44, 0, 32);
    // At most 31 characters go into the 32 cleared bytes, so a terminating zero always remains for
    // nameOf.
    std::strncpy(reinterpret_cast<char*>(record.data() + 44), name, 31);
    record[76] = fill;  // window
    return record;
}

TEST_F(RunningPluginTest, BankRoundTripLeavesTheBankUnchanged) {
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    ASSERT_EQ(bank.size(), kBank);
    // The answer to an accepted chunk is the number of bytes given.
    EXPECT_EQ(plugin->setChunk(bank.data(), bank.size(), false), static_cast<intptr_t>(kBank));
    EXPECT_EQ(plugin->getChunk(false), bank);
}

// Copies program 3 over program 7 and checks every slot, so a write to a wrong place shows up as
// well as a missing one.
TEST_F(RunningPluginTest, SingleProgramChunkGoesIntoTheCurrentSlot) {
    const std::vector<uint8_t> before = plugin->getChunk(false);
    plugin->setProgram(3);
    const std::vector<uint8_t> three = plugin->getChunk(true);
    ASSERT_EQ(three.size(), kRecord);
    EXPECT_TRUE(std::equal(three.begin(), three.end(), before.begin() + 3 * kRecord));
    // A single-program chunk does not say where it belongs; the current program at the time of the
    // call decides.
    plugin->setProgram(7);
    EXPECT_EQ(plugin->setChunk(three.data(), three.size(), true), static_cast<intptr_t>(kRecord));
    const std::vector<uint8_t> after = plugin->getChunk(false);
    for (size_t k = 0; k < 16; ++k) {
        const auto expected = k == 7 ? three.begin() : before.begin() + k * kRecord;
        EXPECT_TRUE(std::equal(after.begin() + k * kRecord, after.begin() + (k + 1) * kRecord, expected)) << k;
    }
    // Programs count from 0 while the names count from 1, so the copy of program 3 reads "A.Guitar
    // 4". Both ways of asking must see the new name.
    EXPECT_EQ(plugin->programName(), "A.Guitar 4");
    EXPECT_EQ(plugin->programNameIndexed(7), "A.Guitar 4");
}

// The chunk is a copy in the effect's own storage: what the host was handed stays as it was
// while the program changes, and the next call hands out the same storage, brought up to date.
TEST_F(RunningPluginTest, ChunkIsACopyThatStaysUntilTheNextCall) {
    for (bool single : {false, true}) {
        SCOPED_TRACE(single);
        plugin->setParameter(1, 0.2f);
        void* data = nullptr;
        // The raw dispatch gives the plug-in's own pointer, which the test needs to watch;
        // getChunk returns a separate vector.
        const intptr_t size = plugin->dispatch(vst::effGetChunk, single ? 1 : 0, 0, &data);
        ASSERT_EQ(size, static_cast<intptr_t>(single ? kRecord : kBank));
        const auto* bytes = static_cast<const uint8_t*>(data);
        // A private copy of the bytes, to compare with what the same pointer shows after the
        // parameter has changed.
        const std::vector<uint8_t> handed(bytes, bytes + size);
        EXPECT_EQ(handed[77], 20);  // the current record's "Modulation"
        plugin->setParameter(1, 0.9f);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), handed);
        void* again = nullptr;
        ASSERT_EQ(plugin->dispatch(vst::effGetChunk, single ? 1 : 0, 0, &again), size);
        // The same address comes back, so the second call overwrites what the first one handed
        // out. A host that needs the older state must copy it before asking again.
        EXPECT_EQ(again, data);
        EXPECT_EQ(static_cast<const uint8_t*>(again)[77], 90);
    }
}

// Patches the header of record 0 in a copy of the bank, one field per case. The six characters of
// the tag from offset 4 decide, while text after them is ignored.
TEST_F(RunningPluginTest, HeaderValidation) {
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // Numbers are stored low byte first: 0x47, 1 is 0x147, or 327, one less than the real record
    // size. The last case overwrites 284 bytes from offset 44, which is the whole rest of record
    // 0.
    const Case cases[] = {
        {"recordSizeCheck 0", 40, {0, 0, 0, 0}, false},
        {"recordSize 327", 36, {0x47, 1, 0, 0}, false},
        {"formatVersion 2", 0, {2, 0, 0, 0}, false},
        {"tag with other text after six characters", 4, {'q', 'e', 'l', '4', '1', '7', '-', 'x', 0}, true},
        {"tag differing in its sixth character", 9, {'8'}, false},
        {"tag differing in its first character", 4, {'Q'}, false},
        {"name and settings may hold anything", 44, std::vector<uint8_t>(284, 0xFF), true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> chunk = bank;
        std::memcpy(chunk.data() + c.offset, c.bytes.data(), c.bytes.size());
        std::memset(chunk.data() + kRecord + 44, 'Z', 8);  // marks whether record 1 was taken
        const intptr_t answer = plugin->setChunk(chunk.data(), chunk.size(), false);
        EXPECT_EQ(answer, c.accepted ? static_cast<intptr_t>(kBank) : 0) << c.what;
        // Checks both outcomes at once: an accepted chunk must read back byte for byte, even with
        // 0xFF in all settings, and a refused one must not have become the bank.
        EXPECT_EQ(plugin->getChunk(false) == chunk, c.accepted) << c.what;
        plugin->setChunk(bank.data(), bank.size(), false);
    }
}

// Records are numbered in name and window byte, so the names alone tell which record of the chunk
// landed in which slot.
TEST_F(RunningPluginTest, PartialAndOversizedChunks) {
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    const std::vector<uint8_t> piano = recordNamed(bank, "Piano copy", 7);
    struct Case {
        const char* what;
        int32_t current;
        bool single;
        size_t records;
        // Bytes after the last whole record. With 327 of them after two records the chunk has 983
        // bytes, one short of a third record.
        size_t extraBytes;
        std::vector<int> replaced;  // bank slots that receive the chunk's records in order
    };
    const Case cases[] = {
        {"ten records", 0, false, 10, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"two records as a single program into slot 15", 15, true, 2, 0, {15}},
        {"single program into slot 5 with a trailing part record", 5, true, 1, 100, {5}},
        {"a bank of twenty records", 3, false, 20, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"a bank with a trailing part record", 0, false, 2, 327, {0, 1}},
    };
    for (const Case& c : cases) {
        // The factory bank goes back in before the program is selected, so no case sees the
        // records of the one before.
        plugin->setChunk(bank.data(), bank.size(), false);
        plugin->setProgram(c.current);
        std::vector<uint8_t> chunk;
        for (size_t k = 0; k < c.records; ++k) {
            const std::string name = "Record " + std::to_string(k);
            const std::vector<uint8_t> record = recordNamed(piano, name.c_str(), static_cast<uint8_t>(k));
            chunk.insert(chunk.end(), record.begin(), record.end());
        }
        chunk.insert(chunk.end(), c.extraBytes, 0xEE);
        // The answer counts every byte given, including a trailing part and records that found no
        // slot, such as the last four of twenty.
        EXPECT_EQ(plugin->setChunk(chunk.data(), chunk.size(), c.single), static_cast<intptr_t>(chunk.size()))
            << c.what;
        const std::vector<uint8_t> after = plugin->getChunk(false);
        std::vector<std::string> expected;
        for (size_t k = 0; k < 16; ++k) expected.push_back(nameOf(bank, k));
        // Slots not listed keep their original names. For a single-program chunk of two records
        // just the first is expected, in the current slot.
        for (size_t j = 0; j < c.replaced.size(); ++j)
            expected[static_cast<size_t>(c.replaced[j])] = "Record " + std::to_string(j);
        for (size_t k = 0; k < 16; ++k) EXPECT_EQ(nameOf(after, k), expected[k]) << c.what << ", slot " << k;
    }
}

TEST_F(RunningPluginTest, RefusedAndDegenerateSizes) {
    const std::vector<uint8_t> bank = plugin->getChunk(false);
    // Two banks long, with valid records in the first half and zeros in the second.
    std::vector<uint8_t> big(kBank * 2, 0);
    std::memcpy(big.data(), bank.data(), kBank);
    struct Case {
        int64_t size;
        intptr_t answer;
    };
    // Sizes below a header are refused; 44 to 327 bytes hold a valid header but no whole
    // record: accepted, nothing replaced.
    const Case cases[] = {{-1, 0}, {-328, 0}, {0, 0}, {1, 0}, {43, 0}, {44, 44}, {100, 100}, {327, 327}};
    for (const Case& c : cases) {
        // The plug-in must read only the given bytes: hand it a copy of exactly that size.
        std::vector<uint8_t> exact(bank.begin(), bank.begin() + std::max<int64_t>(c.size, 0));
        // An empty vector may have a null pointer. For sizes of zero or below the test passes the
        // valid bank instead, so the refusal must come from the size and not from a missing
        // address.
        void* data = exact.empty() ? static_cast<void*>(big.data()) : static_cast<void*>(exact.data());
        EXPECT_EQ(plugin->dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(c.size), data), c.answer) << c.size;
        EXPECT_EQ(plugin->getChunk(false), bank) << c.size;
    }
    // Here the size is right and the address is null, the opposite of the case above.
    EXPECT_EQ(plugin->dispatch(vst::effSetChunk, 0, static_cast<intptr_t>(kBank), nullptr), 0);
    // The zeros after the sixteenth record hold no valid header, yet the chunk is accepted with
    // its full size.
    EXPECT_EQ(plugin->setChunk(big.data(), big.size(), false), static_cast<intptr_t>(big.size()));
}

// The cutoff is shown right after the chunk, without a program change in between, so a record that
// was stored but not applied would still show the old value.
TEST_F(RunningPluginTest, SetChunkAppliesANewRecordForTheCurrentProgram) {
    // hpfFreq (offset 92 of a record) is read back through "HPF" as the filter's cutoff, which
    // only an application of the record sets.
    const std::vector<uint8_t> factory = plugin->getChunk(false);
    // The chunk is taken by value, so the factory bank stays untouched for the next use. For
    // record 6 the four bytes land at 6 x 328 + 92 = 2060.
    auto withHighPass = [&](std::vector<uint8_t> chunk, size_t record, float hpf) {
        std::memcpy(chunk.data() + record * kRecord + 92, &hpf, 4);
        return chunk;
    };
    struct Case {
        const char* what;
        int32_t current;
        std::vector<uint8_t> chunk;
        bool single;
        const char* shown;  // "HPF" right after the chunk
    };
    const std::vector<uint8_t> bank700 = withHighPass(factory, 0, 700.0f);
    const std::vector<uint8_t> bank900 = withHighPass(factory, 6, 900.0f);
    // The second and fourth cases change or send records other than the current one, so "100" and
    // "70" are the factory cutoffs of programs 0 and 10.
    const Case cases[] = {
        {"bank chunk replacing the current program", 0, bank700, false, "700"},
        {"bank chunk changing another program only", 0, bank900, false, "100"},
        {"program chunk", 6, std::vector<uint8_t>(bank900.begin() + 6 * kRecord, bank900.begin() + 7 * kRecord), true,
         "900"},
        {"bank of three records, the current program beyond them", 10,
         std::vector<uint8_t>(bank700.begin(), bank700.begin() + 3 * kRecord), false, "70"},
    };
    for (const Case& c : cases) {
        plugin->setChunk(factory.data(), factory.size(), false);
        plugin->setProgram(c.current);
        ASSERT_EQ(plugin->setChunk(c.chunk.data(), c.chunk.size(), c.single), static_cast<intptr_t>(c.chunk.size()))
            << c.what;
        // The parameter is read before its text is requested, here and in the other display
        // checks.
        plugin->getParameter(4);
        EXPECT_EQ(plugin->paramDisplay(4), c.shown) << c.what;
        // Selecting the current program again changes nothing.
        plugin->setProgram(c.current);
        plugin->getParameter(4);
        EXPECT_EQ(plugin->paramDisplay(4), c.shown) << c.what;
    }
}

TEST_F(RunningPluginTest, ProgramSelectionAndNames) {
    EXPECT_EQ(plugin->programName(), "A.Guitar 1");
    // Program 15 is named without being selected; the current program is still the first one.
    EXPECT_EQ(plugin->programNameIndexed(15), "E.Piano 1");
    plugin->setProgram(13);
    EXPECT_EQ(plugin->program(), 13);
    EXPECT_EQ(plugin->programName(), "Muted 1");
    plugin->getParameter(3);
    EXPECT_EQ(plugin->paramDisplay(3), "-75");
    // A program name fills its whole 32-byte field: the host still gets at most 24 characters.
    std::vector<uint8_t> bank = plugin->getChunk(false);
    // With no zero byte in the field, whoever reads the name has to stop by count, because the
    // settings follow directly after it.
    std::memset(bank.data() + 13 * kRecord + 44, 'N', 32);
    plugin->setChunk(bank.data(), bank.size(), false);
    const fennomar::host::QueriedText name = plugin->queryText(vst::effGetProgramName, 0, 24);
    EXPECT_EQ(name.text, std::string(24, 'N'));
    // The text alone would not show a write past the 24 characters, so the bytes behind them are
    // checked too.
    EXPECT_TRUE(name.untouchedBeyond);
    // Renaming is not supported.
    char text[64] = "Renamed";
    plugin->dispatch(vst::effSetProgramName, 0, 0, text);
    EXPECT_EQ(plugin->programNameIndexed(0), "A.Guitar 1");
}

}  // namespace
