// What the editor paints: the recipes' colours and geometry read back from the window, the
// full and partial paints, and the GDI objects they use.
#include <cstdio>

#include "editor_fixture.h"

namespace wintest {
namespace {

class Painting : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
    }
};

TEST_F(Painting, RectangleBeforeAnyOpen) {
    vst::ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    expectEditorRect(rect);
}

TEST_F(Painting, RecipesShowBackgroundBoxesAndValueArcs) {
    setKnobValuesByChunk(*plugin);
    openEditor();
    ASSERT_TRUE(waitForPaints(1)) << "the first paint did not complete";
    RECT client;
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right, 364);
    EXPECT_EQ(client.bottom, 104);
    const Capture c = captureWindow(editor, 364, 104);
    ASSERT_EQ(c.pixels.size(), 364u * 104u);
    EXPECT_TRUE(saveBmp(c, buildFolder() + "editor.bmp"));
    expectRecipePixels(c);
}

TEST_F(Painting, TwoFullPaintsThenPartialOnesOfTheDirtyControls) {
    openEditor();
    EXPECT_EQ(instrument().fullRedraw, 2);
    struct Step {
        int fullRedrawAfter;
        int fonts;                                    // the paint's own font, plus one per control drawn
    } steps[] = {{1, 15}, {0, 15}, {0, 15}, {0, 1}};  // the layout leaves all 14 dirty
    int fonts = 0;
    for (const Step& s : steps) {
        ASSERT_TRUE(completedPaints == 0 ? waitForPaints(1) : repaint());
        EXPECT_EQ(instrument().fullRedraw, s.fullRedrawAfter);
        EXPECT_EQ(gdi.created["font"] - fonts, s.fonts);
        fonts = gdi.created["font"];
    }
    EXPECT_EQ(gdi.bitBlts, completedPaints);  // one copy per paint

    // A host parameter change marks knob 1 dirty without asking for a paint.
    const int paints = completedPaints;
    plugin->setParameter(1, 0.9f);
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(completedPaints, paints);
    ASSERT_TRUE(repaint());
    EXPECT_EQ(gdi.created["font"] - fonts, 2);
    // A program change owes one full paint and asks for it.
    fonts = gdi.created["font"];
    plugin->setProgram(3);
    ASSERT_TRUE(waitForPaints(paints + 2));
    EXPECT_EQ(gdi.created["font"] - fonts, 15);
    EXPECT_EQ(instrument().fullRedraw, 0);
}

TEST_F(Painting, EveryPaintDeletesWhatItCreatesAndTouchesNoForeignObject) {
    openEditor();
    ASSERT_TRUE(waitForPaints(1));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(repaint());
    EXPECT_EQ(gdi.live.size(), 2u);  // the back buffer and its device context
    EXPECT_EQ(gdi.foreignDeletes, 0);
    EXPECT_GT(gdi.created["pen"], 0);
    EXPECT_GT(gdi.created["brush"], 0);
    closeEditor();
    EXPECT_TRUE(gdi.live.empty());
    EXPECT_EQ(gdi.foreignDeletes, 0);
}

TEST_F(Painting, CompositedFromVersionSix) {
    openEditor();
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    const LONG_PTR extended = GetWindowLongPtrA(editor, GWL_EXSTYLE);
    EXPECT_EQ((extended & WS_EX_COMPOSITED) != 0, version.dwMajorVersion >= 6);
    const LONG_PTR style = GetWindowLongPtrA(editor, GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    char name[100] = {};
    GetClassNameA(editor, name, sizeof name);
    char expected[100];
    std::snprintf(expected, sizeof expected, "VST_qel417(Fennomar)_%X",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(moduleOf(plugin->effect()))));
    EXPECT_STREQ(name, expected);
}

}  // namespace
}  // namespace wintest
