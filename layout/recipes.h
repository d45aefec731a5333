// The drawing recipes' arithmetic, shared by every window system: colour shades, and the
// boxes and points of a knob and of its round body in pixels. The painters draw the same
// shapes through their own drawing libraries from these numbers.
#pragma once

#include <cstdint>

#include "layout/geometry.h"

namespace fennomar {

struct PixelPoint {
    int32_t x, y;
    bool operator==(const PixelPoint& o) const { return x == o.x && y == o.y; }
};

// A box as GDI takes it: right and bottom are one past the last pixel.
struct PixelBox {
    int32_t left, top, right, bottom;
};

// colour × k (0x00BBGGRR), each channel truncated toward zero and capped at 255.
uint32_t shadeColour(uint32_t colour, double k);

// A round body in (left, top, right, bottom): its outline box, and the highlight (45° to
// 195°) and shadow (225° to 15°) arcs, each drawn counter-clockwise on the screen over
// arcBox from the first point to the second.
struct LampGeometry {
    PixelBox box;
    PixelBox arcBox;
    PixelPoint highlightFrom, highlightTo;
    PixelPoint shadowFrom, shadowTo;
};
LampGeometry lampGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom);

// A knob of pixel rectangle r at value v. Arcs run counter-clockwise on the screen over
// arcBox, the track from trackFrom to trackTo, the value arc (when valueArc) from valuePoint
// to trackTo; the pointer is a line from pointerFrom to pointerTo; all lines pen pixels wide.
struct KnobGeometry {
    int32_t pen;
    PixelBox arcBox;
    PixelPoint trackFrom, trackTo;
    PixelPoint valuePoint;
    bool valueArc;  // false at the minimum, where the value point is the track's end
    LampGeometry body;
    PixelPoint pointerFrom, pointerTo;
};
KnobGeometry knobGeometry(const PixelRect& r, float v);

}  // namespace fennomar
