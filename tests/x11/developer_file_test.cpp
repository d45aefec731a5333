// The developer file through the editor: a copy of the plug-in in a folder of its own, with a
// "debug.txt" beside it, and clicks and XDND drops on the title.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "editor_host.h"
#include "program/program_record.h"

namespace x11test {
namespace {

constexpr int kTitleX = 120, kTitleY = 12;

class DeveloperFileEditor : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        char pattern[] = "/tmp/fennomar-editor-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        library = folder + "/Fennomar.so";
        {
            std::ifstream in(FENNOMAR_PLUGIN_PATH, std::ios::binary);
            std::ofstream out(library, std::ios::binary);
            out << in.rdbuf();
            ASSERT_TRUE(out.good());
        }
        load(library);
        openEditor();
        ASSERT_TRUE(waitForFirstPaint());
    }
    void TearDown() override {
        EditorTest::TearDown();
        std::remove(textFile().c_str());
        std::remove(library.c_str());
        rmdir(folder.c_str());
    }
    std::string textFile() const { return folder + "/debug.txt"; }
    void writeFile(const char* text) {
        std::FILE* f = std::fopen(textFile().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    int8_t windowByte() {
        return static_cast<int8_t>(plugin->getChunk(true)[offsetof(fennomar::ProgramRecord, window)]);
    }

    std::string folder, library;
};

TEST_F(DeveloperFileEditor, AClickOnTheTitleLoadsTheFileNextToTheLibrary) {
    plugin->setProgram(2);
    writeFile(
        "Label, 40, 60,\n"
        "7, -20, 2500, 33, 12\n");
    realPress(kTitleX, kTitleY);
    realRelease();
    EXPECT_NEAR(readParameter(0), 0.40f, 1e-6f);
    EXPECT_NEAR(readParameter(1), 0.60f, 1e-6f);
    const std::vector<uint8_t> chunk = plugin->getChunk(true);
    fennomar::ProgramRecord record;
    ASSERT_EQ(chunk.size(), sizeof record);
    std::memcpy(&record, chunk.data(), sizeof record);
    EXPECT_EQ(record.lfoRate, 7);
    EXPECT_EQ(record.bandFreq, 2500.0f);
    EXPECT_STREQ(record.name, "A.Guitar 3");
}

TEST_F(DeveloperFileEditor, APressADropOrNoFileLoadsNothing) {
    const int8_t original = windowByte();
    press(kTitleX, kTitleY);  // no file yet
    release(kTitleX, kTitleY);
    EXPECT_EQ(windowByte(), original);

    writeFile("Label, 91, 92,\n");
    press(kTitleX, kTitleY);
    EXPECT_EQ(windowByte(), original);

    // A file dropped on the title: its path is kept (the first file's, decoded), nothing is loaded.
    EXPECT_TRUE(dropAt(kTitleX, kTitleY,
                       "# from a file manager\r\nfile:///tmp/some%20sounds/dropped.txt\r\n"
                       "file:///tmp/second.txt\r\n"));
    EXPECT_STREQ(instrument().dropPath, "/tmp/some sounds/dropped.txt");
    EXPECT_EQ(windowByte(), original);

    release(kTitleX, kTitleY);  // the release of the press above loads
    EXPECT_EQ(windowByte(), 91);
}

TEST_F(DeveloperFileEditor, ADropElsewhereIsIgnored) {
    writeFile("Label, 91, 92,\n");
    const int8_t original = windowByte();
    EXPECT_FALSE(dropAt(32, 52, "file:///tmp/x.txt\r\n"));                        // the "Window" knob
    EXPECT_FALSE(dropAt(362, 102, "file:///tmp/y.txt\r\n"));                      // no control
    EXPECT_FALSE(dropAt(kTitleX, kTitleY, "https://example.invalid/z.txt\r\n"));  // no local file
    EXPECT_STREQ(instrument().dropPath, "");
    EXPECT_EQ(windowByte(), original);
}

TEST_F(DeveloperFileEditor, ADoubleClickReportsOnlyTheFirstPressAndRelease) {
    writeFile("Label, 11, 12,\n");
    press(kTitleX, kTitleY);
    release(kTitleX, kTitleY);
    EXPECT_EQ(windowByte(), 11);
    writeFile("Label, 33, 34,\n");
    press(kTitleX + 1, kTitleY, 1, 0, 200);  // the second press of a double click
    release(kTitleX + 1, kTitleY);
    EXPECT_EQ(windowByte(), 11);             // the second release found no drag control
    press(kTitleX + 1, kTitleY, 1, 0, 200);  // a third press starts afresh
    release(kTitleX + 1, kTitleY);
    EXPECT_EQ(windowByte(), 33);
}

}  // namespace
}  // namespace x11test
