// The editor's control list: its fourteen records, their geometry and the values the layout
// synchronises; pixel geometry and hit testing at other scales.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "layout/geometry.h"
#include "layout/layout.h"
#include "instrument_fixture.h"

using namespace fennomar;

namespace {

// Builds the editor's controls on a fresh test instrument and compares the linked list, node by
// node, with a table of expected records. listOf turns the next-linked chain into a vector, so
// that tests can index it and check that each node is the right slot of the engine's
// controlStorage. Other tests append hand-made nodes, read the parameter values that building and
// appending store in the instrument, and probe pixel rounding and hit testing with numbers worked
// out by hand. The walk stops at 100 nodes, so a chain that loops fails a size check instead of
// hanging the run.
std::vector<ControlNode*> listOf(const Instrument& instrument) {
    std::vector<ControlNode*> nodes;
    for (ControlNode* c = instrument.controls; c != nullptr && nodes.size() < 100; c = c->next) nodes.push_back(c);
    return nodes;
}

// A row describes a list position, not a storage slot. A null text means the control must hold a
// null pointer, not an empty string.
struct Expected {
    int8_t kind;
    int32_t left, top, width, height;
    uint32_t face, accent;
    int32_t id, span;
    uint32_t flags;
    const char* text;
};

const uint32_t kGreyFace = rgbColour(187, 187, 187);
const uint32_t kInk = rgbColour(51, 51, 85);
const uint32_t kRed = rgbColour(255, 85, 85), kRedInk = rgbColour(85, 8, 8);
const uint32_t kBlue = rgbColour(85, 85, 255), kBlueInk = rgbColour(8, 8, 85);
const uint32_t kTeal = rgbColour(85, 170, 170), kTealInk = rgbColour(8, 68, 8);

// Columns are 60 units apart: knob i and its caption start at 4 + 60 * i, so knob 5 is at 304. A
// knob ends at 24 + 56 = 80, two units above its caption at 82. Knob ids are parameter indices,
// but captions and the heading have id 0 as well, so an id alone does not identify knob 0.
const Expected kLayout[kControlCount] = {
    {Label, 4, 2, 236, 20, kGreyFace, kInk, 100, 0, kReportsEvents, "qel417(Fennomar)"},
    {Label, 244, 2, 116, 20, kGreyFace, kInk, 0, 0, 0, "Filter"},
    {Knob, 4, 24, 56, 56, kRed, kRedInk, 0, 200, 0, nullptr},
    {Label, 4, 82, 56, 20, kGreyFace, kInk, 0, 0, 0, "Window"},
    {Knob, 64, 24, 56, 56, kBlue, kBlueInk, 1, 200, 0, nullptr},
    {Label, 64, 82, 56, 20, kGreyFace, kInk, 0, 0, 0, "Mod."},
    {Knob, 124, 24, 56, 56, kTeal, kTealInk, 2, 200, 0, nullptr},
    {Label, 124, 82, 56, 20, kGreyFace, kInk, 0, 0, 0, "Atack"},
    {Knob, 184, 24, 56, 56, kTeal, kTealInk, 3, 200, 0, nullptr},
    {Label, 184, 82, 56, 20, kGreyFace, kInk, 0, 0, 0, "Sustain"},
    {Knob, 244, 24, 56, 56, kRed, kRedInk, 4, 200, 0, nullptr},
    {Label, 244, 82, 56, 20, kGreyFace, kInk, 0, 0, 0, "HP"},
    {Knob, 304, 24, 56, 56, kRed, kRedInk, 5, 200, 0, nullptr},
    {Label, 304, 82, 56, 20, kGreyFace, kInk, 0, 0, 0, "LP"},
};

TEST(Layout, FourteenControlsInTableOrderInTheEngineStorage) {
    TestInstrument t;
    t.instrument.controls = nullptr;
    buildLayout(t.instrument);
    const auto nodes = listOf(t.instrument);
    // Stops the test on a wrong count, because the lines below index nodes and kLayout up to 13.
    ASSERT_EQ(nodes.size(), static_cast<size_t>(kControlCount));
    EXPECT_EQ(t.instrument.lineColour, rgbColour(85, 85, 85));
    EXPECT_EQ(t.instrument.backColour, rgbColour(136, 136, 136));
    // Storage order: knobs, captions, title, heading.
    const ControlNode* storage = t.engine().controlStorage;
    EXPECT_EQ(nodes[0], &storage[12]);
    EXPECT_EQ(nodes[1], &storage[13]);
    // Knob i is followed at once by its caption: i = 5 gives list positions 12 and 13, which are
    // storage slots 5 and 11.
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(nodes[static_cast<size_t>(2 + 2 * i)], &storage[i]);
        EXPECT_EQ(nodes[static_cast<size_t>(3 + 2 * i)], &storage[6 + i]);
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        const ControlNode& c = *nodes[i];
        const Expected& e = kLayout[i];
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.fontSize, 16);
        EXPECT_EQ(c.left, e.left);
        EXPECT_EQ(c.top, e.top);
        EXPECT_EQ(c.width, e.width);
        EXPECT_EQ(c.height, e.height);
        EXPECT_EQ(c.faceColour, e.face);
        EXPECT_EQ(c.accentColour, e.accent);
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.span, e.span);
        EXPECT_EQ(c.flags, e.flags);
        if (e.text == nullptr)
            EXPECT_EQ(c.text, nullptr);
        else
            EXPECT_STREQ(c.text, e.text);
        EXPECT_EQ(c.dirty.load(), 1);
        // The node's own value stays 0 for knobs too; their readings are kept in the instrument's
        // paramValues.
        EXPECT_EQ(c.value, 0.0f);
    }
    EXPECT_EQ(nodes[12]->left + nodes[12]->width, 360);  // last knob's right edge
    EXPECT_EQ(nodes[13]->top + nodes[13]->height, 102);  // captions' bottom edge
}

TEST(Layout, SynchronisesParameterValuesFromTheEngine) {
    TestInstrument t;
    // A value outside the knobs' normal 0 to 1, so that an entry the build does not write stands
    // out.
    for (auto& v : t.instrument.paramValues) v = -1.0f;
    t.program().window = 40;
    t.program().modulation = 75;
    t.program().attack = 100;
    t.program().sustain = -99;
    buildLayout(t.instrument);
    char text[kParamTextSize];
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_EQ(t.instrument.paramValues[i].load(), paramText(t.instrument, i, text)) << i;
    EXPECT_FLOAT_EQ(t.instrument.paramValues[0].load(), 0.40f);
    EXPECT_FLOAT_EQ(t.instrument.paramValues[1].load(), 0.75f);
}

TEST(Layout, RebuildingKeepsOneListOfFourteen) {
    TestInstrument t;
    buildLayout(t.instrument);
    // Both builds link the same storage nodes, so appending to the old list instead of starting
    // anew could close a loop.
    buildLayout(t.instrument);
    EXPECT_EQ(listOf(t.instrument).size(), static_cast<size_t>(kControlCount));
}

TEST(Layout, AddControlAppendsAndMarksDirty) {
    TestInstrument t;
    ControlNode a{}, b{};
    a.id = 100;  // bound to no parameter: its own value is read
    a.value = 0.3f;
    b.id = 1;
    b.next = &a;  // a stale link is cut
    t.program().modulation = 64;
    addControl(t.instrument, &a);
    addControl(t.instrument, &b);
    EXPECT_EQ(t.instrument.controls, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(a.dirty.load() + b.dirty.load(), 2);
    // Modulation became 64 after the fixture was set up, so 0.64 here shows that addControl
    // refreshes the parameter's reading as it links the node.
    EXPECT_FLOAT_EQ(t.instrument.paramValues[1].load(), 0.64f);
    EXPECT_EQ(controlValue(t.instrument, a), 0.3f);
    EXPECT_FLOAT_EQ(controlValue(t.instrument, b), 0.64f);
}

TEST(Layout, PixelGeometryTruncatesAndKeepsSizesAboveZero) {
    ControlNode knob{};
    knob.left = 5;
    knob.top = 3;
    knob.width = 56;
    knob.height = 1;
    knob.fontSize = 16;
    // Fractions are dropped: at 1.5, left 5 gives 7.5 and then 7, and top 3 gives 4.5 and then 4.
    // Positions may reach 0, while sizes and the font height stop at 1. At 10 the font height 160
    // wraps to 160 - 256 = -96.
    struct Case {
        float scale;
        PixelRect rect;
        int32_t font;
    } cases[] = {
        {1.0f, {5, 3, 56, 1}, 16},       {1.5f, {7, 4, 84, 1}, 24},
        {0.5f, {2, 1, 28, 1}, 8},         // a height of 0.5 pixels is taken as 1
        {0.01f, {0, 0, 1, 1}, 1},         // sizes and font height below 1 become 1
        {10.0f, {50, 30, 560, 10}, -96},  // 160 kept to its low 8 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const PixelRect r = pixelRect(knob, c.scale);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
        EXPECT_EQ(fontHeight(knob, c.scale), c.font);
    }
}

TEST(Layout, HitTestIncludesBothEdgesAndTakesTheFirstInListOrder) {
    TestInstrument t;
    buildLayout(t.instrument);
    const ControlNode* storage = t.engine().controlStorage;
    // Edges belong to the control: the title spans x 4 to 4 + 236 = 240 and y 2 to 22. x = 62
    // falls between knob 0, which ends at 60, and knob 1, which starts at 64.
    struct Case {
        int32_t x, y;
        const ControlNode* hit;
    } cases[] = {
        {4, 2, &storage[12]},    {240, 22, &storage[12]},  // title corners
        {244, 2, &storage[13]},  {242, 10, nullptr},       // gap between title and heading
        {4, 24, &storage[0]},    {60, 80, &storage[0]},    // knob 0 corners
        {62, 50, nullptr},       {64, 24, &storage[1]},   {60, 82, &storage[6]}, {360, 102, &storage[11]},  // captions
        {304, 22, &storage[13]},  // heading bottom edge, above knob 5
        {-1, 0, nullptr},        {363, 103, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(controlAt(t.instrument, c.x, c.y), c.hit) << c.x << "," << c.y;
    t.instrument.editorScale = 2.0f;
    // The point is in pixels, so at scale 2 knob 0 ends at 60 * 2 = 120 and knob 1 starts at 128;
    // 122 lies in the gap.
    EXPECT_EQ(controlAt(t.instrument, 120, 100), &storage[0]);
    EXPECT_EQ(controlAt(t.instrument, 122, 100), nullptr);
}

}  // namespace
