// What the editor paints: the recipes' colours and geometry read back from the window, the
// full and partial paints, and the GDI objects they use.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "editor_fixture.h"
#include "program/program_record.h"

namespace wintest {
namespace {

const Rgb kBackground{136, 136, 136};
const Rgb kOutline{85, 85, 85};
const Rgb kLabelFace{187, 187, 187};
const Rgb kTrack{85, 85, 85};

std::string buildFolder() {
    std::string path = FENNOMAR_PLUGIN_PATH;
    return path.substr(0, path.find_last_of("/\\") + 1);
}

// The current program with window 0, modulation 50 and attack 100, given as a chunk, so
// that knobs 0, 1 and 2 stand at 0, 0.5 and 1.
void setKnobValuesByChunk(fennomar::host::Plugin& plugin) {
    std::vector<uint8_t> record = plugin.getChunk(true);
    ASSERT_EQ(record.size(), sizeof(fennomar::ProgramRecord));
    record[offsetof(fennomar::ProgramRecord, window)] = 0;
    record[offsetof(fennomar::ProgramRecord, modulation)] = 50;
    record[offsetof(fennomar::ProgramRecord, attack)] = 100;
    ASSERT_EQ(plugin.setChunk(record.data(), record.size(), true), static_cast<intptr_t>(record.size()));
}

class Painting : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
    }
    // A point on a knob's arc (radius 24, the middle of the 6-pixel pen), at degrees measured
    // counter-clockwise from the right.
    Rgb onArc(const Capture& c, int knobLeft, double degrees) {
        const double a = degrees * 3.14159265358979 / 180.0;
        const int x = knobLeft + 28 + static_cast<int>(std::lround(24.0 * std::cos(a)));
        const int y = 24 + 28 - static_cast<int>(std::lround(24.0 * std::sin(a)));
        return c.at(x, y);
    }
};

TEST_F(Painting, RectangleBeforeAnyOpen) {
    vst::ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 104);
    EXPECT_EQ(rect->right, 364);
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
    EXPECT_TRUE(c.saveBmp(buildFolder() + "editor.bmp"));

    // Background with its outline.
    EXPECT_EQ(c.at(1, 1), kBackground);
    EXPECT_EQ(c.at(362, 50), kBackground);
    EXPECT_EQ(c.at(2, 60), kBackground);
    EXPECT_EQ(c.at(0, 50), kOutline);
    EXPECT_EQ(c.at(363, 50), kOutline);
    EXPECT_EQ(c.at(100, 103), kOutline);
    // Title (4, 2, 236 x 20), heading and a caption: face inside, outline on the edges.
    EXPECT_EQ(c.at(8, 12), kLabelFace);
    EXPECT_EQ(c.at(236, 12), kLabelFace);
    EXPECT_EQ(c.at(4, 12), kOutline);
    EXPECT_EQ(c.at(239, 12), kOutline);
    EXPECT_EQ(c.at(100, 2), kOutline);
    EXPECT_EQ(c.at(100, 21), kOutline);
    EXPECT_EQ(c.at(240, 12), kBackground);
    EXPECT_EQ(c.at(248, 12), kLabelFace);
    EXPECT_EQ(c.at(244, 12), kOutline);
    EXPECT_EQ(c.at(248, 92), kLabelFace);  // the "HP" caption
    EXPECT_EQ(c.at(244, 92), kOutline);

    // Knob 0 at value 0: the grey track only.
    for (double a : {-30.0, 0.0, 45.0, 90.0, 135.0, 180.0, 215.0}) EXPECT_EQ(onArc(c, 4, a), kTrack) << a;
    EXPECT_EQ(onArc(c, 4, 270.0), kBackground);
    // Knob 1 at 0.5: its accent from 225° down to the top, the track beyond.
    const Rgb blueInk{8, 8, 85};
    for (double a : {110.0, 135.0, 180.0, 215.0}) EXPECT_EQ(onArc(c, 64, a), blueInk) << a;
    for (double a : {-30.0, 0.0, 45.0, 70.0}) EXPECT_EQ(onArc(c, 64, a), kTrack) << a;
    EXPECT_EQ(c.at(64 + 28, 52 + 15), (Rgb{85, 85, 255}));  // body
    // Knob 2 at 1: accent all along; the pointer stands at -45°.
    const Rgb greenInk{8, 68, 8};
    for (double a : {-30.0, 0.0, 90.0, 180.0, 215.0}) EXPECT_EQ(onArc(c, 124, a), greenInk) << a;
    EXPECT_EQ(onArc(c, 124, -45.0), (Rgb{110, 221, 221}));  // face x 1.3
    EXPECT_EQ(onArc(c, 124, 270.0), kBackground);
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
