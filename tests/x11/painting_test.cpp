// What the editor paints, read back from its window: background, boxes and outlines, knob
// arcs up to their values and the track beyond, text inside its boxes, and the full and
// partial paints.
#include <cmath>
#include <cstddef>
#include <chrono>
#include <string>
#include <thread>

#include "editor_host.h"
#include "program/program_record.h"

namespace x11test {
namespace {

const Rgb kBackground{136, 136, 136};
const Rgb kOutline{85, 85, 85};
const Rgb kLabelFace{187, 187, 187};
const Rgb kTrack{85, 85, 85};

std::string buildFolder() {
    std::string path = FENNOMAR_PLUGIN_PATH;
    return path.substr(0, path.find_last_of('/') + 1);
}

// The current program with window 0, modulation 50, attack 100 and the low-pass at its top,
// given as a chunk, so that knobs 0, 1, 2 and 5 stand at 0, 0.5, 1 and 1.
void setKnobValuesByChunk(fennomar::host::Plugin& plugin) {
    std::vector<uint8_t> record = plugin.getChunk(true);
    ASSERT_EQ(record.size(), sizeof(fennomar::ProgramRecord));
    record[offsetof(fennomar::ProgramRecord, window)] = 0;
    record[offsetof(fennomar::ProgramRecord, modulation)] = 50;
    record[offsetof(fennomar::ProgramRecord, attack)] = 100;
    ASSERT_EQ(plugin.setChunk(record.data(), record.size(), true), static_cast<intptr_t>(record.size()));
    plugin.setParameter(5, 1.0f);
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

TEST_F(Painting, SameRectangleBeforeAndAfterOpen) {
    vst::ERect* before = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &before), 1);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->top, 0);
    EXPECT_EQ(before->left, 0);
    EXPECT_EQ(before->bottom, 104);
    EXPECT_EQ(before->right, 364);
    openEditor();
    vst::ERect* after = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &after), 1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->bottom, 104);
    EXPECT_EQ(after->right, 364);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, editor, &attributes));
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 364);
    EXPECT_EQ(attributes.height, 104);
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(Painting, RecipesShowBackgroundBoxesAndValueArcs) {
    setKnobValuesByChunk(*plugin);
    openEditor();
    ASSERT_TRUE(waitForFirstPaint()) << "the first paint did not come";
    const Capture c = capture();
    ASSERT_EQ(c.pixels.size(), 364u * 104u);
    EXPECT_TRUE(c.savePpm(buildFolder() + "editor-x11.ppm"));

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
    // Knob 1 at 0.5: its accent from 225° up to the top, the track beyond.
    const Rgb blueInk{8, 8, 85};
    for (double a : {110.0, 135.0, 180.0, 215.0}) EXPECT_EQ(onArc(c, 64, a), blueInk) << a;
    for (double a : {-30.0, 0.0, 45.0, 70.0}) EXPECT_EQ(onArc(c, 64, a), kTrack) << a;
    EXPECT_EQ(c.at(64 + 28, 52 + 15), (Rgb{85, 85, 255}));  // body
    EXPECT_EQ(c.at(64 + 6, 52), kOutline);                  // the body's outline, 22 pixels left of the centre
    // Knob 2 at 1: accent all along; the pointer stands at -45°.
    const Rgb greenInk{8, 68, 8};
    for (double a : {-30.0, 0.0, 90.0, 180.0, 215.0}) EXPECT_EQ(onArc(c, 124, a), greenInk) << a;
    EXPECT_EQ(onArc(c, 124, -45.0), (Rgb{110, 221, 221}));  // face x 1.3
    EXPECT_EQ(onArc(c, 124, 270.0), kBackground);
}

// Text pixels: darker than every shape colour around them.
bool isInk(const Rgb& c) { return c.r + c.g + c.b < 3 * 120 && !(c == kOutline); }

TEST_F(Painting, EveryTextStaysInsideItsBox) {
    setKnobValuesByChunk(*plugin);  // the low-pass knob shows "20000"
    char lowPass[16] = {};
    plugin->dispatch(vst::effGetParamDisplay, 5, 0, lowPass);
    EXPECT_STREQ(lowPass, "20000");
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    const Capture c = capture();
    for (const fennomar::ControlNode* control = instrument().controls; control != nullptr; control = control->next) {
        SCOPED_TRACE(control->text != nullptr ? control->text : "a knob's value");
        const int left = control->left, top = control->top, right = left + control->width - 1,
                  bottom = top + control->height - 1;
        int ink = 0;
        for (int y = top + 1; y < bottom; ++y)
            for (int x = left + 1; x < right; ++x) ink += isInk(c.at(x, y)) ? 1 : 0;
        EXPECT_GT(ink, 10) << "no text drawn";
        if (control->kind != fennomar::Label) continue;
        // The outline is whole: no text ran over it.
        for (int x = left; x <= right; ++x) {
            EXPECT_EQ(c.at(x, top), kOutline) << x;
            EXPECT_EQ(c.at(x, bottom), kOutline) << x;
        }
        for (int y = top; y <= bottom; ++y) {
            EXPECT_EQ(c.at(left, y), kOutline) << y;
            EXPECT_EQ(c.at(right, y), kOutline) << y;
        }
    }
    // Nothing in the gaps between the knobs and their captions, where "20000" or "Window"
    // would run if they were too wide.
    for (int y = 24; y < 103; ++y)
        for (int x : {61, 62, 121, 122, 301, 302, 361, 362}) EXPECT_EQ(c.at(x, y), kBackground) << x << ", " << y;
}

TEST_F(Painting, TwoFullPaintsThenPartialOnesOfTheDirtyControls) {
    plugin->setParameter(1, 0.2f);
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    EXPECT_EQ(instrument().fullRedraw, 1);
    ASSERT_TRUE(repaint());
    EXPECT_EQ(instrument().fullRedraw, 0);
    // The layout left all fourteen dirty; the first partial paint draws them and clears the marks.
    ASSERT_TRUE(repaint());
    int dirty = 0;
    for (auto* control = instrument().controls; control != nullptr; control = control->next) dirty += control->dirty;
    EXPECT_EQ(dirty, 0);

    // A host parameter change marks knob 1 dirty without asking for a paint.
    const int before = paints();
    plugin->setParameter(1, 0.9f);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(paints(), before);
    const fennomar::ControlNode* knob1 = instrument().controls->next->next->next->next;
    ASSERT_EQ(knob1->id, 1);
    EXPECT_EQ(knob1->dirty, 1);
    // A partial paint draws it: its arc now reaches 0.9 (θ = -18°), beyond -10°.
    Capture c = capture();
    EXPECT_EQ(onArc(c, 64, -10.0), kTrack);
    ASSERT_TRUE(repaint());
    EXPECT_EQ(knob1->dirty, 0);
    c = capture();
    EXPECT_EQ(onArc(c, 64, -10.0), (Rgb{8, 8, 85}));
    EXPECT_EQ(instrument().fullRedraw, 0);

    // A program change owes one full paint and asks for it.
    plugin->setProgram(3);
    ASSERT_TRUE(waitForPaints(before + 2));
    EXPECT_TRUE(waitUntil([&] { return instrument().fullRedraw == 0; }));
}

TEST_F(Painting, AHostThatCallsIdleGetsTheSamePaints) {
    idleCalls = true;
    setKnobValuesByChunk(*plugin);
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    ASSERT_TRUE(repaint());
    EXPECT_EQ(instrument().fullRedraw, 0);
    const Capture c = capture();
    EXPECT_EQ(c.at(1, 1), kBackground);
    EXPECT_EQ(onArc(c, 64, 180.0), (Rgb{8, 8, 85}));
    EXPECT_EQ(onArc(c, 64, 0.0), kTrack);
}

}  // namespace
}  // namespace x11test
