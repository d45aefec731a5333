// Painting into the off-screen surface with cairo and the one copy to the window per paint.
// The shapes follow the Windows editor's GDI recipes from the same numbers (layout/recipes.h):
// a GDI box (left, top, right, bottom) covers the pixels left to right - 1, so an ellipse or
// arc over it is centred on the box and runs through the centres of its outermost pixels.
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "layout/geometry.h"
#include "layout/recipes.h"
#include "x11editor/view.h"
#include "x11editor/x11_window.h"

namespace fennomar {

namespace {

constexpr uint32_t kTrackColour = rgbColour(85, 85, 85);
constexpr double kPi = 3.14159265358979323846;

void useColour(cairo_t* cr, uint32_t colour) {
    cairo_set_source_rgb(cr, static_cast<double>(colour & 0xFFu) / 255.0,
                         static_cast<double>((colour >> 8) & 0xFFu) / 255.0,
                         static_cast<double>((colour >> 16) & 0xFFu) / 255.0);
}

// GDI's Rectangle with a 1-pixel pen: the outline on the outermost pixels, the fill inside.
void boxWithOutline(cairo_t* cr, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t line,
                    uint32_t fill) {
    if (right <= left || bottom <= top) return;
    useColour(cr, line);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    if (right - left <= 2 || bottom - top <= 2) return;
    useColour(cr, fill);
    cairo_rectangle(cr, left + 1, top + 1, right - left - 2, bottom - top - 2);
    cairo_fill(cr);
}

struct Ellipse {
    double cx, cy, rx, ry;
};

// The ellipse over a GDI box, its radii reduced by inset pixels.
bool ellipseOver(const PixelBox& box, double inset, Ellipse& e) {
    e.cx = 0.5 * (box.left + box.right);
    e.cy = 0.5 * (box.top + box.bottom);
    e.rx = 0.5 * (box.right - box.left) - inset;
    e.ry = 0.5 * (box.bottom - box.top) - inset;
    return e.rx > 0.0 && e.ry > 0.0;
}

// Angle (cairo's sense, y down) at which the line from the centre through p meets the ellipse.
double angleOf(const Ellipse& e, PixelPoint p) { return std::atan2((p.y - e.cy) / e.ry, (p.x - e.cx) / e.rx); }

void ellipsePath(cairo_t* cr, const Ellipse& e, double from, double to, bool counterClockwise) {
    cairo_save(cr);
    cairo_translate(cr, e.cx, e.cy);
    cairo_scale(cr, e.rx, e.ry);
    cairo_new_sub_path(cr);
    if (counterClockwise)
        cairo_arc_negative(cr, 0.0, 0.0, 1.0, from, to);
    else
        cairo_arc(cr, 0.0, 0.0, 1.0, from, to);
    cairo_restore(cr);
}

// GDI's Arc: counter-clockwise on the screen from the radial line through `from` to the one
// through `to`, with a pen `width` pixels wide centred on the curve; equal angles give the
// whole ellipse, as in GDI.
void arcOver(cairo_t* cr, const PixelBox& box, PixelPoint from, PixelPoint to, int32_t width, uint32_t colour) {
    Ellipse e;
    if (!ellipseOver(box, 0.5, e)) return;
    const double a = angleOf(e, from);
    double b = angleOf(e, to);
    if (b >= a) b -= 2.0 * kPi;
    ellipsePath(cr, e, a, b, true);
    useColour(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
}

// GDI's Ellipse with a 1-pixel outline pen.
void ellipseWithOutline(cairo_t* cr, const PixelBox& box, uint32_t line, uint32_t fill) {
    Ellipse e;
    if (!ellipseOver(box, 0.0, e)) return;
    ellipsePath(cr, e, 0.0, 2.0 * kPi, false);
    useColour(cr, fill);
    cairo_fill(cr);
    if (!ellipseOver(box, 0.5, e)) return;
    ellipsePath(cr, e, 0.0, 2.0 * kPi, false);
    useColour(cr, line);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// MoveToEx and LineTo with a round-ended pen through the pixels' centres.
void line(cairo_t* cr, PixelPoint from, PixelPoint to, int32_t width, uint32_t colour) {
    cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
    cairo_line_to(cr, to.x + 0.5, to.y + 0.5);
    useColour(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

void lampBody(cairo_t* cr, uint32_t lineColour, const LampGeometry& g, uint32_t colour) {
    ellipseWithOutline(cr, g.box, lineColour, colour);
    arcOver(cr, g.arcBox, g.highlightFrom, g.highlightTo, 1, shadeColour(colour, 1.3));  // 45° to 195°
    arcOver(cr, g.arcBox, g.shadowFrom, g.shadowTo, 1, shadeColour(colour, 0.8));        // 225° to 15°
}

// Text of a cell `height` pixels high (ascent plus descent, as a Windows font of that height
// measures), centred over the box as the Windows editor centres it. A text wider than the
// inside of its box is narrowed to fit, so that none runs outside.
void drawCentredText(cairo_t* cr, FontSet& fonts, const PixelRect& r, int32_t height, uint32_t flags, const char* text,
                     uint32_t colour) {
    if (text == nullptr || text[0] == 0) return;
    const FontFace& font = fontFor(fonts, flags);
    if (font.face == nullptr) return;
    cairo_set_font_face(cr, font.face);
    cairo_set_font_size(cr, static_cast<double>(height) / font.cellPerEm);
    cairo_font_extents_t cell{};
    cairo_font_extents(cr, &cell);
    cairo_text_extents_t extent{};
    cairo_text_extents(cr, text, &extent);
    const int32_t cx = static_cast<int32_t>(std::lround(extent.x_advance));
    const int32_t cy = height;
    const int32_t room = r.width - 2;  // inside the box's outline
    double narrow = 1.0;
    int32_t x = r.left + (r.width - cx) / 2;
    if (cx > room && cx > 0 && room > 0) {
        narrow = static_cast<double>(room) / cx;
        x = r.left + 1;
    }
    const int32_t y = r.top + (r.height - cy) / 2;
    const double baseline = y + height * cell.ascent / (cell.ascent + cell.descent);
    useColour(cr, colour);
    cairo_save(cr);
    cairo_translate(cr, x, baseline);
    cairo_scale(cr, narrow, 1.0);
    cairo_move_to(cr, 0.0, 0.0);
    cairo_show_text(cr, text);
    const double width = extent.x_advance;
    const double thickness = height >= 16 ? height / 16.0 : 1.0;
    if ((flags & kUnderlinedText) != 0) cairo_rectangle(cr, 0.0, cell.descent * 0.4, width, thickness);
    if ((flags & kStruckText) != 0) cairo_rectangle(cr, 0.0, -cell.ascent * 0.3, width, thickness);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawKnob(cairo_t* cr, X11Window& window, const Instrument& instrument, const ControlNode& control) {
    const PixelRect r = pixelRect(control, instrument.editorScale);
    const KnobGeometry g = knobGeometry(r, controlValue(instrument, control));
    arcOver(cr, g.arcBox, g.trackFrom, g.trackTo, g.pen, kTrackColour);
    if (g.valueArc) arcOver(cr, g.arcBox, g.valuePoint, g.trackTo, g.pen, control.accentColour);
    lampBody(cr, instrument.lineColour, g.body, control.faceColour);
    line(cr, g.pointerFrom, g.pointerTo, g.pen, shadeColour(control.faceColour, 1.3));
    if (control.fontSize != 0) {
        char text[kParamTextSize] = {};
        paramText(instrument, control.id, text);
        drawCentredText(cr, window.fonts, r, fontHeight(control, instrument.editorScale), control.flags, text,
                        control.accentColour);
    }
}

void drawLabel(cairo_t* cr, X11Window& window, const Instrument& instrument, const ControlNode& control) {
    const PixelRect r = pixelRect(control, instrument.editorScale);
    boxWithOutline(cr, r.left, r.top, r.right(), r.bottom(), instrument.lineColour, control.faceColour);
    drawCentredText(cr, window.fonts, r, fontHeight(control, instrument.editorScale), control.flags, control.text,
                    control.accentColour);
}

void drawControl(cairo_t* cr, X11Window& window, const Instrument& instrument, const ControlNode& control) {
    if (control.kind == Knob)
        drawKnob(cr, window, instrument, control);
    else if (control.kind == Label)
        drawLabel(cr, window, instrument, control);
}

}  // namespace

void paintEditor(EditorView& view, X11Window& window) {
    Instrument& instrument = view.core->instrument;
    const float scale = instrument.editorScale;
    const int32_t width = scaledCoordinate(instrument.editorWidth, scale);
    const int32_t height = scaledCoordinate(instrument.editorHeight, scale);
    while (view.core->engineReady.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (window.backBuffer == nullptr) return;

    cairo_t* cr = cairo_create(window.backBuffer);
    // Shapes with hard edges, as GDI draws them; text is smoothed.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    // The host's threads raise the count (program changes, chunks) while this thread lowers it.
    std::atomic_ref<int32_t> owed(instrument.fullRedraw);
    if (owed.load() != 0) {
        char text[kParamTextSize];
        for (int32_t i = 0; i < instrument.numParams; ++i) instrument.paramValues[i] = paramText(instrument, i, text);
        boxWithOutline(cr, 0, 0, width, height, instrument.lineColour, instrument.backColour);
        for (const ControlNode* control = instrument.controls; control != nullptr; control = control->next)
            drawControl(cr, window, instrument, *control);
        owed.fetch_sub(1);
    } else {
        for (ControlNode* control = instrument.controls; control != nullptr; control = control->next) {
            // Cleared before drawing, so that a mark set meanwhile by another thread stays.
            if (control->dirty.exchange(0) == 0) continue;
            const int32_t left = scaledCoordinate(control->left, scale);
            const int32_t top = scaledCoordinate(control->top, scale);
            boxWithOutline(cr, left, top, scaledCoordinate(control->left + control->width, scale),
                           scaledCoordinate(control->top + control->height, scale), instrument.backColour,
                           instrument.backColour);
            drawControl(cr, window, instrument, *control);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(window.backBuffer);
    uploadBackBuffer(window);
}

}  // namespace fennomar
