// The developer file through the editor: a copy of the plug-in in a folder of its own, with a
// "debug.txt" beside it, and clicks and XDND drops on the title.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "editor_host.h"

namespace x11test {
namespace {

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
    void writeFile(const char* text) { writeTextFile(textFile(), text); }
    int8_t windowByte() { return editortest::windowByte(*plugin); }

    std::string folder, library;
};

TEST_F(DeveloperFileEditor, AClickOnTheTitleLoadsTheFileNextToTheLibrary) {
    plugin->setProgram(2);
    writeFile(kDeveloperFile);
    realPress(kTitleX, kTitleY);
    realRelease();
    expectDeveloperFileLoaded(*plugin);
}

TEST_F(DeveloperFileEditor, APressADropOrNoFileLoadsNothing) {
    expectOnlyAReleaseOnTheTitleLoads(*plugin, pointer(), textFile(), [&] {
        // The first file of the list is kept, decoded.
        EXPECT_TRUE(dropAt(kTitleX, kTitleY,
                           "# from a file manager\r\nfile:///tmp/some%20sounds/dropped.txt\r\n"
                           "file:///tmp/second.txt\r\n"));
        EXPECT_STREQ(instrument().dropPath, "/tmp/some sounds/dropped.txt");
    });
}

TEST_F(DeveloperFileEditor, ADropElsewhereIsIgnored) {
    writeFile("Label, 91, 92,\n");
    const int8_t original = windowByte();
    EXPECT_FALSE(dropAt(kKnobX, kKnobY, "file:///tmp/x.txt\r\n"));  // the "Window" knob
    EXPECT_FALSE(dropAt(kEmptyX, kEmptyY, "file:///tmp/y.txt\r\n"));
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
