// What the editor paints, read back from its window: background, boxes and outlines, knob
// arcs up to their values and the track beyond, text inside its boxes, and the full and
// partial paints.
#include <chrono>
#include <thread>

#include "editor_host.h"

namespace x11test {
namespace {

// Knobs 0, 1 and 2 as setKnobValuesByChunk sets them, and the low-pass knob at its top.
void setKnobValues(fennomar::host::Plugin& plugin) {
    setKnobValuesByChunk(plugin);
    plugin.setParameter(5, 1.0f);
}

class Painting : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        load(FENNOMAR_PLUGIN_PATH);
    }
};

TEST_F(Painting, SameRectangleBeforeAndAfterOpen) {
    vst::ERect* before = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &before), 1);
    expectEditorRect(before);
    openEditor();
    vst::ERect* after = nullptr;
    ASSERT_EQ(plugin->dispatch(vst::effEditGetRect, 0, 0, &after), 1);
    EXPECT_EQ(after, before);
    expectEditorRect(after);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, editor, &attributes));
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(attributes.width, 364);
    EXPECT_EQ(attributes.height, 104);
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(Painting, RecipesShowBackgroundBoxesAndValueArcs) {
    setKnobValues(*plugin);
    openEditor();
    ASSERT_TRUE(waitForFirstPaint()) << "the first paint did not come";
    const Capture c = capture();
    ASSERT_EQ(c.pixels.size(), 364u * 104u);
    EXPECT_TRUE(savePpm(c, buildFolder() + "editor-x11.ppm"));
    expectRecipePixels(c);
    EXPECT_EQ(c.at(64 + 6, 52), kOutline);  // knob 1's body outline, 22 pixels left of the centre (cairo only)
}

// Text pixels: darker than every shape colour around them.
bool isInk(const Rgb& c) { return c.r + c.g + c.b < 3 * 120 && !(c == kOutline); }

TEST_F(Painting, EveryTextStaysInsideItsBox) {
    setKnobValues(*plugin);  // the low-pass knob shows "20000"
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

    // A host parameter change marks knob 1 dirty without asking for a paint; the view finds
    // the mark within a frame and paints the knob alone.
    const int before = paints();
    plugin->setParameter(1, 0.9f);
    const fennomar::ControlNode* knob1 = instrument().controls->next->next->next->next;
    ASSERT_EQ(knob1->id, 1);
    ASSERT_TRUE(waitForPaints(before + 1));
    EXPECT_TRUE(waitUntil([&] { return knob1->dirty == 0; }));
    // Its arc now reaches 0.9 (θ = -18°), beyond -10°.
    const Capture c = capture();
    EXPECT_EQ(onArc(c, 64, -10.0), kBlueInk);
    EXPECT_EQ(instrument().fullRedraw, 0);
    EXPECT_EQ(paints(), before + 1);

    // A program change owes one full paint and asks for it.
    plugin->setProgram(3);
    ASSERT_TRUE(waitForPaints(before + 2));
    EXPECT_TRUE(waitUntil([&] { return instrument().fullRedraw == 0; }));
}

// A value set from a host thread (as an audio thread automates) is shown within a short wait,
// by the view's own thread and by a host's idle calls alike: the knob's arc is polled.
TEST_F(Painting, AHostChangeIsShownWithoutAnExposure) {
    for (const bool hostIdles : {false, true}) {
        SCOPED_TRACE(hostIdles ? "the host calls idle" : "the view's own thread");
        idleCalls = hostIdles;
        plugin->setParameter(1, 0.2f);
        openEditor();
        ASSERT_TRUE(waitForFirstPaint());
        ASSERT_EQ(onArc(capture(), 64, -10.0), kTrack);
        std::thread host([&] { plugin->setParameter(1, 0.9f); });
        host.join();
        EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, -10.0) == kBlueInk; }, 2000));
        // And back: the arc stops short of -10 degrees again.
        std::thread back([&] { plugin->setParameter(1, 0.5f); });
        back.join();
        EXPECT_TRUE(waitUntil([&] { return onArc(capture(), 64, -10.0) == kTrack; }, 2000));
        closeEditor();
    }
}

TEST_F(Painting, AHostThatCallsIdleGetsTheSamePaints) {
    idleCalls = true;
    setKnobValues(*plugin);
    openEditor();
    ASSERT_TRUE(waitForFirstPaint());
    ASSERT_TRUE(repaint());
    EXPECT_EQ(instrument().fullRedraw, 0);
    const Capture c = capture();
    EXPECT_EQ(c.at(1, 1), kBackground);
    EXPECT_EQ(onArc(c, 64, 180.0), kBlueInk);
    EXPECT_EQ(onArc(c, 64, 0.0), kTrack);
}

}  // namespace
}  // namespace x11test
