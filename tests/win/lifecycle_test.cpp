// Opening and closing the editor many times, destroying the effect with the editor open,
// and the window procedure without an editor.
#include <string>

#include "editor_fixture.h"

namespace wintest {
namespace {

class Lifecycle : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
    }
};

TEST_F(Lifecycle, ReopeningKeepsLayoutAndClassAndMakesNewWindowsWithoutLeaks) {
    constexpr int kRounds = 25;
    openEditor();
    ASSERT_TRUE(waitForPaints(1));
    fennomar::ControlNode* head = instrument().controls;
    ASSERT_NE(head, nullptr);
    head->value = 0.5f;  // a fresh layout would clear it
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        HWND previous = editor;
        closeEditor();
        EXPECT_FALSE(IsWindow(previous));
        EXPECT_EQ(instrument().editorWindow, nullptr);
        EXPECT_TRUE(gdi.live.empty());
        openEditor();
        EXPECT_TRUE(IsWindow(editor));
        EXPECT_EQ(instrument().fullRedraw, 2);
        ASSERT_TRUE(waitForPaints(1)) << "paint did not complete";
        EXPECT_EQ(gdi.live.size(), 2u);
    }
    EXPECT_EQ(instrument().controls, head);
    EXPECT_EQ(head->value, 0.5f);
    EXPECT_EQ(gdi.classRegistrations, 1);
    EXPECT_EQ(gdi.created["bitmap"], kRounds + 1);
    EXPECT_EQ(gdi.created["dc"], kRounds + 1);
    closeEditor();
    EXPECT_TRUE(gdi.live.empty());
    EXPECT_EQ(gdi.foreignDeletes, 0);
}

TEST_F(Lifecycle, RepeatedOpenAndCloseFromTheHostKeepOneWindow) {
    openEditor();
    HWND first = editor;
    openEditor();  // a second open without a close replaces the window
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(gdi.live.size(), 2u);
    ASSERT_TRUE(waitForPaints(1));
    plugin->dispatch(vst::effEditClose);
    plugin->dispatch(vst::effEditClose);
    editor = nullptr;
    EXPECT_TRUE(gdi.live.empty());
    openEditor();
    EXPECT_TRUE(waitForPaints(1));
}

TEST_F(Lifecycle, ClosingTheEffectWithTheEditorOpenReleasesEverything) {
    openEditor();
    ASSERT_TRUE(waitForPaints(1));
    HWND window = editor;
    char className[100] = {};
    GetClassNameA(window, className, sizeof className);
    HMODULE module = moduleOf(plugin->effect());
    editor = nullptr;  // the effect's destruction closes it
    plugin->close();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(gdi.live.empty());
    EXPECT_EQ(gdi.foreignDeletes, 0);
    WNDCLASSA info;
    EXPECT_FALSE(GetClassInfoA(module, className, &info));  // unregistered with its last editor
}

TEST_F(Lifecycle, MessagesWithoutAnEditorGoToTheDefaultProcedure) {
    openEditor();
    ASSERT_TRUE(waitForPaints(1));
    char className[100] = {};
    GetClassNameA(editor, className, sizeof className);
    // A window of the editor's class created without an editor as its creation parameter.
    HWND bare = CreateWindowExA(0, className, "bare", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, hostWindow, nullptr,
                                moduleOf(plugin->effect()), nullptr);
    ASSERT_NE(bare, nullptr);
    for (UINT message : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_DROPFILES})
        SendMessageA(bare, message, 0, MAKELPARAM(10, 10));
    ReleaseCapture();
    char text[16] = {};
    SendMessageA(bare, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "bare");
    InvalidateRect(bare, nullptr, FALSE);
    EXPECT_TRUE(pumpUntil([&] { return !GetUpdateRect(bare, nullptr, FALSE); }));
    DestroyWindow(bare);
    EXPECT_EQ(gdi.live.size(), 2u);  // the editor's own paints only
}

}  // namespace
}  // namespace wintest
