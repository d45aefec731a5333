// The editor's control list: fourteen fixed records in the engine's controlStorage,
// linked once at the editor's first open. Plain code, built on every platform.
#include "layout/layout.h"

#include <cstdint>

#include "controls/control_event.h"
#include "layout/geometry.h"

namespace fennomar {

namespace {

// Storage order: six knobs, six captions, the title, the heading.
constexpr int kFirstKnob = 0;
constexpr int kFirstCaption = 6;
constexpr int kTitleSlot = 12;
constexpr int kHeadingSlot = 13;

// controlAt counts both edges of a rectangle as inside, so the gap keeps neighbours from sharing a
// pixel: at scale 1 the first knob covers x 4 to 60 and the next starts at 64.
constexpr int32_t kGap = 4;           // units between neighbouring controls
constexpr int32_t kKnobDrop = 22;     // knob top below the title's (or heading's) top
constexpr int32_t kCaptionDrop = 58;  // caption top below its knob's top
constexpr int32_t kKnobSize = 56;
constexpr int32_t kCaptionHeight = 20;
constexpr int32_t kTextSize = 16;
// A 50 pixel drag moves a knob by 50 / 200 = 0.25 of its range, or by 0.05 with Shift held
// (kFineFactor).
constexpr int32_t kKnobSpan = 200;  // pixels of drag for the whole range

const uint32_t kLabelFace = rgbColour(187, 187, 187);
const uint32_t kLabelText = rgbColour(51, 51, 85);

struct KnobStyle {
    uint32_t face;
    uint32_t accent;
    const char* caption;
};

// Indexed by parameter number, the same number that becomes the knob's id, so the order must
// follow the parameters.
const KnobStyle kKnobStyles[kParamCount] = {
    {rgbColour(255, 85, 85), rgbColour(85, 8, 8), "Window"}, {rgbColour(85, 85, 255), rgbColour(8, 8, 85), "Mod."},
    {rgbColour(85, 170, 170), rgbColour(8, 68, 8), "Atack"}, {rgbColour(85, 170, 170), rgbColour(8, 68, 8), "Sustain"},
    {rgbColour(255, 85, 85), rgbColour(85, 8, 8), "HP"},     {rgbColour(255, 85, 85), rgbColour(85, 8, 8), "LP"},
};

void clearControl(ControlNode& node) {
    node.kind = 0;
    node.fontSize = 0;
    node.dirty = 0;
    node.text = nullptr;
    node.flags = 0;
    node.left = node.top = node.width = node.height = 0;
    node.faceColour = node.accentColour = 0;
    node.id = 0;
    node.span = 0;
    node.value = 0.0f;
    node.next = nullptr;
}

// Keeps the text pointer without copying the characters, so the string must outlive the list. The
// id, flags, span and value stay as clearControl left them.
void setLabel(ControlNode& node, int32_t left, int32_t top, int32_t width, int32_t height, const char* text) {
    node.kind = Label;
    node.fontSize = kTextSize;
    node.left = left;
    node.top = top;
    node.width = width;
    node.height = height;
    node.faceColour = kLabelFace;
    node.accentColour = kLabelText;
    node.text = text;
}

}  // namespace

// Walks to the tail, so the order of calls is the list order, which also decides hits: controlAt
// returns the first match. The node must not be in the list already, since its next link is cut
// first.
void addControl(Instrument& instrument, ControlNode* node) {
    node->next = nullptr;
    if (instrument.controls == nullptr) {
        instrument.controls = node;
    } else {
        ControlNode* last = instrument.controls;
        while (last->next != nullptr) last = last->next;
        last->next = node;
    }
    // Needs id, numParams and the engine's program in place beforehand. The null text asks
    // paramText for the value alone: a high-pass frequency of 755 Hz gives (755 - 10) / 1490 =
    // 0.5.
    if (isParamControl(instrument, *node)) instrument.paramValues[node->id] = paramText(instrument, node->id, nullptr);
    node->dirty = 1;
}

void refreshControls(Instrument& instrument) {
    for (ControlNode* node = instrument.controls; node != nullptr; node = node->next) {
        if (isParamControl(instrument, *node))
            instrument.paramValues[node->id] = paramText(instrument, node->id, nullptr);
        node->dirty = 1;
    }
}

void buildLayout(Instrument& instrument) {
    // The records live inside the engine, so without one the existing list stays untouched.
    if (instrument.engine == nullptr) return;
    ControlNode* storage = instrument.engine->controlStorage;
    for (int i = 0; i < kControlCount; ++i) clearControl(storage[i]);
    // The records are new: a list left from an earlier build would point into them.
    instrument.controls = nullptr;
    instrument.lineColour = rgbColour(85, 85, 85);
    instrument.backColour = rgbColour(136, 136, 136);

    ControlNode& title = storage[kTitleSlot];
    setLabel(title, 4, 2, 236, 20, instrument.nameTable != nullptr ? instrument.nameTable[kNameEntry] : nullptr);
    title.id = kTitleId;
    title.flags = kReportsEvents;
    addControl(instrument, &title);

    ControlNode& heading = storage[kHeadingSlot];
    // Starts at 4 + 236 + 4 = 244 and ends at 360, the right edge of the last filter knob.
    setLabel(heading, title.left + title.width + kGap, title.top, 116, 20, "Filter");
    addControl(instrument, &heading);

    // Follows the knobs only, not the captions added between them. It is still null for knob 0,
    // which takes its place from the title instead.
    const ControlNode* previous = nullptr;
    for (int i = 0; i < kParamCount; ++i) {
        ControlNode& knob = storage[kFirstKnob + i];
        knob.kind = Knob;
        knob.fontSize = kTextSize;
        if (i == 0) {
            knob.left = title.left;
            knob.top = title.top + kKnobDrop;
        } else if (i == 4) {  // the filter knobs stand under the heading
            knob.left = heading.left;
            knob.top = heading.top + kKnobDrop;
        } else {
            // Left edges come out as 4, 64, 124 and 184 under the title, then 244 and 304 under
            // the heading, all with top 2 + 22 = 24.
            knob.left = previous->left + previous->width + kGap;
            knob.top = previous->top;
        }
        knob.width = kKnobSize;
        knob.height = kKnobSize;
        knob.faceColour = kKnobStyles[i].face;
        knob.accentColour = kKnobStyles[i].accent;
        knob.id = i;
        knob.span = kKnobSpan;
        addControl(instrument, &knob);

        ControlNode& caption = storage[kFirstCaption + i];
        // The knob is 56 units high, so a drop of 58 leaves 2 units between them: the caption runs
        // from 82 to 102.
        setLabel(caption, knob.left, knob.top + kCaptionDrop, kKnobSize, kCaptionHeight, kKnobStyles[i].caption);
        addControl(instrument, &caption);
        previous = &knob;
    }
}

}  // namespace fennomar
