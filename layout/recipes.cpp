/*
 * Computes the pixel geometry that the painters draw, and shades colours. knobGeometry sizes
 * everything from the knob's rectangle and a pen width derived from it, turns the value into an
 * angle, and passes an inset square to lampGeometry for the round body. Nothing is kept between
 * calls.
 */
#include "layout/recipes.h"

#include <cmath>

#include "dsp/numeric.h"

namespace fennomar {

namespace {

int32_t radial(int32_t centre, float offset) { return truncToInt(static_cast<float>(centre) + offset); }

}  // namespace

uint32_t shadeColour(uint32_t colour, double k) {
    // Each channel is clamped before it is shifted back, so an overflow cannot spill into its
    // neighbour: 200 × 1.5 gives 255.
    auto channel = [k](uint32_t c) {
        const int32_t v = truncToInt(static_cast<double>(c) * k);
        return static_cast<uint32_t>(v > 255 ? 255 : v < 0 ? 0 : v);
    };
    return channel(colour & 0xFFu) | (channel((colour >> 8) & 0xFFu) << 8) | (channel((colour >> 16) & 0xFFu) << 16);
}

LampGeometry lampGeometry(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t d = right - left;
    const int32_t cx = left + d / 2;
    const int32_t cy = top + d / 2;
    const float df = static_cast<float>(d);
    LampGeometry g;
    g.box = {left, top, right, bottom};
    g.arcBox = {left + 1, top + 1, right - 1, bottom - 1};
    // The points lie a full diameter from the centre, outside arcBox; they give only the
    // directions where the arc starts and ends.
    g.highlightFrom = {radial(cx, 0.70710677f * df), radial(cy, -0.70710677f * df)};
    g.highlightTo = {radial(cx, -0.9659258f * df), radial(cy, 0.25881907f * df)};
    g.shadowFrom = {radial(cx, -0.7071068f * df), radial(cy, 0.7071067f * df)};
    g.shadowTo = {radial(cx, 0.9659258f * df), radial(cy, -0.25881904f * df)};
    return g;
}

KnobGeometry knobGeometry(const PixelRect& r, float v) {
    KnobGeometry g;
    const float w = static_cast<float>(r.width);
    const int32_t h = r.width / 2;
    const int32_t cx = r.left + h;
    const int32_t cy = r.top + h;
    int32_t p = truncToInt(0.12 * static_cast<double>(w));
    // Width 56 gives 6; narrow knobs keep at least 3.
    if (p < 3) p = 3;
    const int32_t q = p / 2;
    g.pen = p;
    g.arcBox = {r.left + q + 1, r.top + q + 1, r.left + r.width - q - 1, r.top + r.height - q - 1};

    // Track from about 39° below the horizontal on the right, over the top, to 225°.
    g.trackFrom = {radial(cx, 0.70710665f * w), radial(cy, 0.57357657f * w)};
    g.trackTo = {radial(cx, -0.7071068f * w), radial(cy, 0.7071067f * w)};

    // Value 0 is 225°, 0.5 is 90° (straight up) and 1 is -45°.
    const float degrees = 225.0f - v * 270.0f;
    const float radians = static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Sine is subtracted because screen y grows downward.
    g.valuePoint = {truncToInt(static_cast<float>(cx) + w * c), truncToInt(static_cast<float>(cy) - w * s)};
    // From a point to itself an arc would be a full circle: at the minimum nothing is drawn.
    g.valueArc = !(g.valuePoint == g.trackTo);

    g.body = lampGeometry(r.left + p, r.top + p, r.left + r.width - p, r.top + r.width - p);

    // For width 56 and p 6 the pointer runs from radius 25 in to radius 19.
    const float outer = static_cast<float>(r.width - p) * 0.5f;
    const float inner = static_cast<float>(h) - 1.5f * static_cast<float>(p);
    g.pointerFrom = {truncToInt(static_cast<float>(cx) + outer * c), truncToInt(static_cast<float>(cy) - outer * s)};
    g.pointerTo = {truncToInt(static_cast<float>(cx) + inner * c), truncToInt(static_cast<float>(cy) - inner * s)};
    return g;
}

}  // namespace fennomar
