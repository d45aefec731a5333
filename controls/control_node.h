// One on-screen control of the editor. Plain data with no window-system types, so that
// the engine can hold the fixed storage of the layout.
#pragma once

#include <atomic>
#include <cstdint>

namespace fennomar {

enum ControlKind : int8_t {
    Knob = 7,
    Label = 8,
};

constexpr int kControlCount = 14;

// Bits of ControlNode::flags.
constexpr uint32_t kReportsEvents = 1u << 0;
constexpr uint32_t kBoldText = 1u << 24;
constexpr uint32_t kItalicText = 1u << 25;
constexpr uint32_t kUnderlinedText = 1u << 26;
constexpr uint32_t kStruckText = 1u << 27;

struct ControlNode {
    int8_t kind;                 // ControlKind
    int8_t fontSize;             // layout units; 0 = no text for knobs
    std::atomic<uint8_t> dirty;  // repaint at the next partial paint; set from any thread
    const char* text;            // not owned
    uint32_t flags;
    int32_t left, top, width, height;  // layout units
    uint32_t faceColour;               // 0x00BBGGRR
    uint32_t accentColour;
    int32_t id;    // parameter index, or any other value naming the control
    int32_t span;  // knob: pixels of drag for the whole range; 0 = 3 x width
    float value;   // own value in [0, 1]
    ControlNode* next;
};

// Win32 COLORREF layout, written as (red, green, blue).
constexpr uint32_t rgbColour(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

}  // namespace fennomar
