// The developer file through the editor: a copy of the DLL in a folder of its own, with a
// "debug.txt" beside it, and real clicks and drops on the title.
#include <cstring>
#include <string>

#include "editor_fixture.h"

#include <shlobj.h>  // DROPFILES

namespace wintest {
namespace {

class DeveloperFileEditor : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "fennomar-editor-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
        dll = folder + "\\Fennomar.dll";
        ASSERT_TRUE(CopyFileA(FENNOMAR_PLUGIN_PATH, dll.c_str(), FALSE)) << GetLastError();
        load(dll);
        openEditor();
        ASSERT_TRUE(waitForPaints(1));
    }
    void TearDown() override {
        EditorTest::TearDown();  // unloads the copy
        DeleteFileA(textFile().c_str());
        DeleteFileA(dll.c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string textFile() const { return folder + "\\debug.txt"; }
    void writeFile(const char* text) { writeTextFile(textFile(), text); }
    int8_t windowByte() { return editortest::windowByte(*plugin); }
    // A drop of one file with the cursor at (x, y) of the editor, as the shell posts it.
    void dropAt(int x, int y, const std::string& path) {
        HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
        auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
        files->pFiles = sizeof(DROPFILES);
        std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path.c_str(), path.size() + 1);
        GlobalUnlock(drop);
        RECT frame;
        GetWindowRect(editor, &frame);
        SetCursorPos(frame.left + x, frame.top + y);
        PostMessageA(editor, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        pumpMessages();
        parkCursor();
        pumpMessages();
    }
    void click() {
        press(kTitleX, kTitleY);
        release(kTitleX, kTitleY);
    }

    std::string folder, dll;
};

TEST_F(DeveloperFileEditor, AClickOnTheTitleLoadsTheFileIntoTheCurrentProgram) {
    plugin->setProgram(2);
    writeFile(kDeveloperFile);
    click();
    expectDeveloperFileLoaded(*plugin);
}

TEST_F(DeveloperFileEditor, APressADropOrNoFileLoadsNothing) {
    expectOnlyAReleaseOnTheTitleLoads(*plugin, pointer(), textFile(), [&] {
        const std::string dropped = "C:\\sounds\\dropped.txt";
        dropAt(kTitleX, kTitleY, dropped);
        EXPECT_STREQ(instrument().dropPath, dropped.c_str());
    });
}

TEST_F(DeveloperFileEditor, ADropElsewhereIsIgnored) {
    writeFile("Label, 91, 92,\n");
    const int8_t original = windowByte();
    dropAt(kKnobX, kKnobY, "C:\\x.txt");  // the "Window" knob
    dropAt(kEmptyX, kEmptyY, "C:\\y.txt");
    EXPECT_STREQ(instrument().dropPath, "");
    EXPECT_EQ(windowByte(), original);
}

TEST_F(DeveloperFileEditor, ADoubleClickReportsOnlyTheFirstPressAndRelease) {
    writeFile("Label, 11, 12,\n");
    press(kTitleX, kTitleY);
    release(kTitleX, kTitleY);
    EXPECT_EQ(windowByte(), 11);
    writeFile("Label, 33, 34,\n");
    post(WM_LBUTTONDBLCLK, MK_LBUTTON, kTitleX, kTitleY);
    release(kTitleX, kTitleY);
    EXPECT_EQ(windowByte(), 11);  // the second release found no drag control
}

}  // namespace
}  // namespace wintest
