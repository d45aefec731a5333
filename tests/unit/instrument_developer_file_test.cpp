// The developer file: "debug.txt" in the library's folder loaded into the current program.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "controls/control_event.h"
#include "instrument/developer_file.h"
#include "instrument_fixture.h"

using namespace fennomar;

namespace {

// Each test writes a debug.txt into its own temporary folder, points the instrument's module path
// at that folder and plays a left release on control 100, which makes loadDeveloperFile read the
// file into the current program. The whole program record is then compared byte for byte with a
// copy taken before the load, to which the test has applied the changes it expects. The cases fix
// the line layout, what a malformed or oversized line leaves behind, which clicks count, and the
// handshake with the audio thread through the audioBusy and editorBusy flags.
constexpr uint32_t kLeftDown = kLeftPress, kLeftUp = kLeftRelease, kRightUp = kRightRelease, kDrop = kFileDrop;

class DeveloperFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array, not a pointer to a literal.
        char pattern[] = "/tmp/fennomar-devfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The library file itself is not created; the path just has to name the folder in which
        // debug.txt is looked up.
        std::snprintf(t.path, sizeof t.path, "%s/Fennomar.so", folder.c_str());
        before = t.program();
        // Starting from the untouched record lets a test set just the fields its file changes; any
        // other byte that moves fails the comparison.
        expected = before;
    }
    void TearDown() override {
        // The file goes first because rmdir refuses a folder that is not empty. In a test that
        // wrote no file, remove merely fails.
        std::remove(filePath().c_str());
        rmdir(folder.c_str());
    }
    std::string filePath() const { return folder + "/debug.txt"; }
    void write(const std::string& content) {
        // Mode "wb" truncates, so a test that loops over cases replaces the previous file and
        // keeps the bytes exactly as given.
        std::FILE* f = std::fopen(filePath().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    void click() { loadDeveloperFile(&t.instrument, 100, kLeftUp); }
    // Comparing bytes covers the header and name too, and lets an infinite float match by its
    // bits.
    void expectProgram(const ProgramRecord& want) { EXPECT_EQ(std::memcmp(&t.program(), &want, sizeof want), 0); }

    TestInstrument t{44100.0f};
    std::string folder;
    ProgramRecord before;
    ProgramRecord expected;
};

// Lines before `line` filled with a first line that changes nothing.
std::string onLine(int line, const std::string& text) {
    std::string content;
    for (int i = 1; i < line; ++i) content += "\n";
    return content + text;
}

TEST_F(DeveloperFile, ElevenLinesFillEveryGroupAndNothingElse) {
    write(
        "My sound, 40, 60,\n"
        "7, -20, 2500.5, 33, 12\n"
        "50, -30, 80,\n"
        "150.25, 9000,\n"
        "1, 2, 0.5, 1, 2, 3, 4, 5, 6, 7,\n"
        "2, 3, 0.25, 11, 12, 13, 14, 15, 16, 17,\n"
        "3, 4, 0.125, 21, 22, 23, 24, 25, 26, 27,\n"
        "4, 5, -1.5, 31, 32, 33, 34, 35, 36, 37,\n"
        "60, 10, 0, 100, 50, 40, 0, 5, 10, 300, 1000, 200,\n"
        "61, -10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,\n"
        "62, 20, 9, 8, 7, 6, 5, 4, 3, 2, 1, 123456789,\n"
        "1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,\n");
    ProgramRecord& e = expected;
    e.window = 40;
    e.modulation = 60;
    e.lfoRate = 7;
    e.lfoDepth = -20;
    e.bandFreq = 2500.5f;
    e.bandMix = 33;
    e.levelDelayTime = 12;
    e.velocityTime = 50;
    e.attack = -30;
    e.sustain = 80;
    e.hpfFreq = 150.25f;
    e.lpfFreq = 9000.0f;
    for (int k = 0; k < 4; ++k) {
        WaveComponent& c = e.components[k];
        c.shape = static_cast<int8_t>(k + 1);
        c.repeats = static_cast<int8_t>(k + 2);
        float* p[7] = {&c.p1, &c.p2, &c.p3, &c.p4, &c.p5, &c.p6, &c.p7};
        // The formula mirrors the file text: component 2, j = 3 gives 24, the seventh number on
        // its line. Differing values make swapped fields show up.
        for (int j = 0; j < 7; ++j) *p[j] = static_cast<float>(10 * k + j + 1);
    }
    // The gain stands between repeats and p1 in each component line. These fractions are exact in
    // binary, so the byte comparison holds.
    e.components[0].gain = 0.5f;
    e.components[1].gain = 0.25f;
    e.components[2].gain = 0.125f;
    e.components[3].gain = -1.5f;
    const int32_t envs[3][12] = {{60, 10, 0, 100, 50, 40, 0, 5, 10, 300, 1000, 200},
                                 {61, -10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                 {62, 20, 9, 8, 7, 6, 5, 4, 3, 2, 1, 123456789}};
    for (int k = 0; k < 3; ++k) {
        EnvelopeSpec& s = e.envelopes[k];
        // Both pointer tables follow the order of the numbers in the line: seven byte fields
        // first, then five 32-bit times.
        int8_t* b[7] = {&s.keyCenter,  &s.keyTracking,  &s.startLevel,  &s.peakLevel,
                        &s.decayLevel, &s.sustainLevel, &s.releaseLevel};
        int32_t* m[5] = {&s.attackMs, &s.holdMs, &s.decayMs, &s.sustainMs, &s.releaseMs};
        for (int j = 0; j < 7; ++j) *b[j] = static_cast<int8_t>(envs[k][j]);
        // The times start at the eighth number. The last one, 123456789, would not survive being
        // stored in a byte.
        for (int j = 0; j < 5; ++j) *m[j] = envs[k][7 + j];
    }
    click();
    expectProgram(expected);  // header, name and the twelfth line untouched
    EXPECT_EQ(t.busy.editorBusy.load(), 0);
}

// One file per case; `change` applies to the expected record what the file should change.
struct LineCase {
    const char* name;
    std::string content;
    // A plain function pointer is enough because the case lambdas capture nothing.
    void (*change)(ProgramRecord&);
};

// On the first line, values begin after the first comma within 32 characters, or at the 33rd
// character if there is none. A number that is not directly followed by a comma is still stored
// but ends its line, so "5 , 6" sets one field. Bytes wrap: 200 becomes 200 - 256 = -56 and 300
// becomes 44.
TEST_F(DeveloperFile, LinesParsePartlyAndBytesKeepTheirLowBits) {
    const std::string label32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 characters, no comma
    const LineCase cases[] = {
        {"label then two values", "A.Guitar 9, 10, 20,\n", [](ProgramRecord& p) { p.window = 10, p.modulation = 20; }},
        {"no comma in 32: from the 33rd", label32 + "7, 8,\n",
         [](ProgramRecord& p) { p.window = 7, p.modulation = 8; }},
        {"comma beyond 32 ignored", label32 + "5, 6, 9,\n", [](ProgramRecord& p) { p.window = 5, p.modulation = 6; }},
        {"short line without comma", "label 10 20\n", [](ProgramRecord&) {}},
        {"short line, no newline", "x", [](ProgramRecord&) {}},
        {"bytes keep low 8 bits", "x, 200, 300,\n", [](ProgramRecord& p) { p.window = -56, p.modulation = 44; }},
        {"space before comma stops", "x, 5 , 6,\n", [](ProgramRecord& p) { p.window = 5; }},
        {"no space after comma", "x,3,4\n", [](ProgramRecord& p) { p.window = 3, p.modulation = 4; }},
        {"tabs and signs", "x,\t+12,\t -3,\n", [](ProgramRecord& p) { p.window = 12, p.modulation = -3; }},
        {"garbage", std::string("\x01\x02\xff zz, q, r\n", 12), [](ProgramRecord&) {}},
        {"line 3 partly", onLine(3, "10, -30\n"), [](ProgramRecord& p) { p.velocityTime = 10, p.attack = -30; }},
        {"line 2 stops at text", onLine(2, "4, 5, abc, 6, 7\n"),
         [](ProgramRecord& p) { p.lfoRate = 4, p.lfoDepth = 5; }},
        {"line 4 floats", onLine(4, "1e3, 1e999,\n"),
         [](ProgramRecord& p) { p.hpfFreq = 1000.0f, p.lpfFreq = INFINITY; }},
        {"32-bit ends exact", onLine(9, "0,0,0,0,0,0,0, 2147483647, -2147483648\n"),
         [](ProgramRecord& p) {
             // The seven zeros in the file overwrite the byte fields on the way to the two times
             // under test.
             for (int8_t* b : {&p.envelopes[0].keyCenter, &p.envelopes[0].keyTracking, &p.envelopes[0].startLevel,
                               &p.envelopes[0].peakLevel, &p.envelopes[0].decayLevel, &p.envelopes[0].sustainLevel,
                               &p.envelopes[0].releaseLevel})
                 *b = 0;
             p.envelopes[0].attackMs = INT32_MAX, p.envelopes[0].holdMs = INT32_MIN;
         }},
        {"beyond 32 bits saturates",
         onLine(11, "4294967340, -99999999999999999999, 1,1,1,1,1, 5000000000, -5000000000\n"),
         [](ProgramRecord& p) {
             // 4294967340 is 2^32 + 44, so wrapping would leave 44 in keyCenter; clamping to
             // INT32_MAX before the byte is cut leaves -1.
             EnvelopeSpec& e = p.envelopes[2];
             e.keyCenter = -1;   // INT32_MAX's low byte
             e.keyTracking = 0;  // INT32_MIN's low byte
             e.startLevel = e.peakLevel = e.decayLevel = e.sustainLevel = e.releaseLevel = 1;
             e.attackMs = INT32_MAX, e.holdMs = INT32_MIN;
         }},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Restoring the record keeps one case's values from leaking into the next.
        t.program() = before;
        ProgramRecord want = before;
        c.change(want);
        write(c.content);
        click();
        expectProgram(want);
    }
}

TEST_F(DeveloperFile, ALongLineContinuesAsTheNextLine) {
    std::string first = "x, 1, 2,";
    first.append(259 - first.size(), ' ');
    write(first + "33, 44, 55.5, 66, 77\n" + "9, 8, 7,\n");
    expected.window = 1;
    expected.modulation = 2;
    expected.lfoRate = 33;
    expected.lfoDepth = 44;
    expected.bandFreq = 55.5f;
    expected.bandMix = 66;
    expected.levelDelayTime = 77;
    expected.velocityTime = 9;
    expected.attack = 8;
    expected.sustain = 7;
    click();
    expectProgram(expected);
}

// Eleven pieces make 2849 characters, a tiny part of the file. The first piece has no comma, so
// its value starts at the 33rd character and is 227 digits long.
TEST_F(DeveloperFile, AHugeFileIsReadOnlyToItsEleventhLine) {
    // 8 MB of digits without a line break: eleven pieces of 259 characters are read.
    write(std::string(8u << 20, '1'));
    click();
    EXPECT_EQ(t.program().window, -1);  // a saturated number keeps its low byte
    EXPECT_EQ(t.program().lfoRate, -1);
    EXPECT_EQ(t.program().lfoDepth, before.lfoDepth);  // one field per piece: no comma follows
    // A number of 259 digits is far beyond the float range of about 3.4e38, so the float field
    // overflows to infinity instead of clamping.
    EXPECT_TRUE(std::isinf(t.program().hpfFreq));
    EXPECT_EQ(t.program().envelopes[2].keyCenter, -1);  // the eleventh piece
    EXPECT_EQ(t.program().envelopes[2].keyTracking, before.envelopes[2].keyTracking);
    EXPECT_EQ(std::memcmp(t.program().name, before.name, sizeof before.name), 0);
}

TEST_F(DeveloperFile, AnEmptyFileReappliesTheProgram) {
    t.engine().highPass.frequency = 777.0f;  // as if the "HPF" parameter had moved it
    write("");
    click();
    expectProgram(before);
    // The record is unchanged, so the engine's return from 777 to the program's value is what
    // shows the re-application.
    EXPECT_EQ(t.engine().highPass.frequency, before.hpfFreq);
}

TEST_F(DeveloperFile, OnlyALeftReleaseOnTheTitleLoadsAnExistingFile) {
    // 777 is a marker: any re-application of the program would overwrite it.
    t.engine().highPass.frequency = 777.0f;
    click();  // no file: nothing, not even a re-application
    EXPECT_EQ(t.engine().highPass.frequency, 777.0f);
    write("x, 90, 91,\n");
    const struct {
        int32_t id;
        uint32_t message;
    } ignored[] = {{100, kLeftDown}, {100, kDrop}, {100, kRightUp}, {0, kLeftUp}, {5, kLeftUp}, {-100, kLeftUp}};
    // The file exists by now, so a wrongly accepted control or message would set window to 90 and
    // fail the next check.
    for (const auto& c : ignored) loadDeveloperFile(&t.instrument, c.id, c.message);
    expectProgram(before);
    loadDeveloperFile(nullptr, 100, kLeftUp);
    // The same file loads with the right id and message, which proves the calls above were turned
    // down for their arguments.
    click();
    EXPECT_EQ(t.program().window, 90);
}

TEST_F(DeveloperFile, PathsWithoutAFolderLoadNothing) {
    write("x, 90, 91,\n");
    // Without a slash there is no folder to search. The valid file stays where it was, and
    // TearDown still finds it through folder.
    std::snprintf(t.path, sizeof t.path, "Fennomar.so");
    click();
    t.instrument.modulePath = nullptr;
    click();
    expectProgram(before);
}

TEST_F(DeveloperFile, WaitsForTheAudioThreadToLeaveTheEngine) {
    write("x, 90, 91,\n");
    t.busy.audioBusy = 1;  // the audio thread is inside the engine
    std::thread loader([this] { click(); });
    // The deadline turns a loader that never raises its flag into a failed check instead of a
    // hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (t.busy.editorBusy.load() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    // This must not be a fatal assertion: returning here would destroy a joinable thread, which
    // terminates the whole test program.
    EXPECT_EQ(t.busy.editorBusy.load(), 1);
    EXPECT_EQ(t.program().window, before.window);  // nothing written while the audio side is in
    // Clearing the flag has to come before the join, since the loader waits for it and join would
    // otherwise not return.
    t.busy.audioBusy = 0;
    loader.join();
    EXPECT_EQ(t.program().window, 90);
    EXPECT_EQ(t.busy.editorBusy.load(), 0);
}

}  // namespace
