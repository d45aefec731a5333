// Painting into the back buffer and the one copy to the window per WM_PAINT. Every pen,
// brush and font is created for one drawing step and deleted when the next step replaces
// it; the paint puts the device context's own objects back at its end.
#include <cmath>
#include <cstring>

#include "win32editor/editor_window.h"
#include "layout/geometry.h"
#include "layout/recipes.h"

namespace fennomar {

namespace {

const COLORREF kTrackColour = RGB(85, 85, 85);

// Selects a newly created object and deletes the one it replaces. An object that cannot be
// selected is deleted at once.
void replaceObject(HDC dc, HGDIOBJ created) {
    // A null object means that its creation failed: the previous one stays selected and drawing
    // goes on with it.
    if (created == nullptr) return;
    HGDIOBJ replaced = SelectObject(dc, created);
    if (replaced == nullptr || replaced == HGDI_ERROR) {
        DeleteObject(created);
        return;
    }
    // GDI objects must not be deleted while selected, so the old one goes only after the new one
    // has taken its place. It has to be one of ours, which is why paintEditor swaps out the device
    // context's own objects before any drawing.
    DeleteObject(replaced);
}

void usePen(HDC dc, int width, COLORREF colour) { replaceObject(dc, CreatePen(PS_SOLID, width, colour)); }
void useBrush(HDC dc, COLORREF colour) { replaceObject(dc, CreateSolidBrush(colour)); }

// Arc runs counter-clockwise by default between the radial lines through from and to: the points
// need not lie on the curve, and swapping them draws the complementary arc.
void arcOver(HDC dc, const PixelBox& box, PixelPoint from, PixelPoint to) {
    Arc(dc, box.left, box.top, box.right, box.bottom, from.x, from.y, to.x, to.y);
}

}  // namespace

// A positive height asks for the height of the whole character cell, and width 0 lets GDI choose a
// matching width. The caller owns the font; here replaceObject takes it over.
HFONT styledFont(int height, uint32_t flags) {
    return CreateFontA(height, 0, 0, 0, (flags & kBoldText) != 0 ? FW_BOLD : FW_NORMAL, (flags & kItalicText) != 0,
                       (flags & kUnderlinedText) != 0, (flags & kStruckText) != 0, 0, 0, 0, 0, 0, nullptr);
}

void drawCentredText(HDC dc, int left, int top, int width, int height, const char* text, COLORREF colour) {
    if (text == nullptr || text[0] == 0) return;
    SetTextColor(dc, colour);
    const int length = static_cast<int>(std::strlen(text));
    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, text, length, &extent);
    // Half of the spare room goes before the text: 40 pixels of text in a width of 56 start at
    // left + 8. Wider text overhangs both sides, 70 pixels starting at left - 7.
    TextOutA(dc, left + (width - extent.cx) / 2, top + (height - extent.cy) / 2, text, length);
}

// Leaves the shadow pen and the body's brush selected, so a caller that draws on selects its own,
// as drawKnob does for the pointer.
void lampBody(HDC dc, COLORREF lineColour, int left, int top, int right, int bottom, COLORREF colour) {
    const LampGeometry g = lampGeometry(left, top, right, bottom);
    usePen(dc, 1, lineColour);
    useBrush(dc, colour);
    Ellipse(dc, g.box.left, g.box.top, g.box.right, g.box.bottom);
    usePen(dc, 1, shadeColour(colour, 1.3));  // highlight, 45° to 195°
    arcOver(dc, g.arcBox, g.highlightFrom, g.highlightTo);
    usePen(dc, 1, shadeColour(colour, 0.8));  // shadow, 225° to 15°
    arcOver(dc, g.arcBox, g.shadowFrom, g.shadowTo);
}

namespace {

void drawKnob(HDC dc, const Instrument& instrument, const ControlNode& control) {
    const PixelRect r = pixelRect(control, instrument.editorScale);
    const KnobGeometry g = knobGeometry(r, controlValue(instrument, control));
    usePen(dc, g.pen, kTrackColour);
    arcOver(dc, g.arcBox, g.trackFrom, g.trackTo);
    usePen(dc, g.pen, control.accentColour);
    // Drawn over the track and ending at the same point, so the rest of the track stays visible.
    // Arc draws the whole ellipse when both radial lines coincide, hence the condition.
    if (g.valueArc) arcOver(dc, g.arcBox, g.valuePoint, g.trackTo);

    lampBody(dc, instrument.lineColour, g.body.box.left, g.body.box.top, g.body.box.right, g.body.box.bottom,
             control.faceColour);

    usePen(dc, g.pen, shadeColour(control.faceColour, 1.3));
    MoveToEx(dc, g.pointerFrom.x, g.pointerFrom.y, nullptr);
    LineTo(dc, g.pointerTo.x, g.pointerTo.y);

    if (control.fontSize != 0) {
        replaceObject(dc, styledFont(fontHeight(control, instrument.editorScale), control.flags));
        char text[kParamTextSize] = {};
        paramText(instrument, control.id, text);
        drawCentredText(dc, r.left, r.top, r.width, r.height, text, control.accentColour);
    }
}

void drawLabel(HDC dc, const Instrument& instrument, const ControlNode& control) {
    const PixelRect r = pixelRect(control, instrument.editorScale);
    usePen(dc, 1, instrument.lineColour);
    useBrush(dc, control.faceColour);
    // The right and bottom edges are exclusive: left 10 and right 66 cover the pixels 10 to 65.
    Rectangle(dc, r.left, r.top, r.right(), r.bottom());
    replaceObject(dc, styledFont(fontHeight(control, instrument.editorScale), control.flags));
    drawCentredText(dc, r.left, r.top, r.width, r.height, control.text, control.accentColour);
}

void drawControl(HDC dc, const Instrument& instrument, const ControlNode& control) {
    if (control.kind == Knob)
        drawKnob(dc, instrument, control);
    else if (control.kind == Label)
        drawLabel(dc, instrument, control);
}

void copyToWindow(HWND window, HDC source, int width, int height) {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    // BeginPaint's device context is clipped to the invalid area, so this full-size copy changes
    // nothing outside it.
    if (source != nullptr) BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
    EndPaint(window, &paint);
}

}  // namespace

void paintEditor(EditorView& view, HWND window) {
    Instrument& instrument = *view.instrument;
    const float scale = instrument.editorScale;
    const int width = scaledCoordinate(instrument.editorWidth, scale);
    const int height = scaledCoordinate(instrument.editorHeight, scale);
    while (view.core->engineReady.load() == 0) Sleep(1);

    HDC dc = view.backDC;
    if (dc == nullptr) {  // no back buffer: validate the window so that WM_PAINT stops
        copyToWindow(window, nullptr, width, height);
        return;
    }

    // The pen and brush serve the background rectangle of a full redraw. The font is selected so
    // that the first replaceObject for a font deletes this one, not the device context's own.
    HGDIOBJ created[3] = {CreatePen(PS_SOLID, 1, instrument.lineColour), CreateSolidBrush(instrument.backColour),
                          CreateFontA(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, nullptr)};
    HGDIOBJ original[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (created[i] == nullptr) continue;
        original[i] = SelectObject(dc, created[i]);
        if (original[i] == nullptr || original[i] == HGDI_ERROR) {
            original[i] = nullptr;
            DeleteObject(created[i]);
        }
    }

    // A count of 2 gives two full paints before the dirty marks decide again. The marks are not
    // cleared here, so a marked control is drawn once more by the next partial paint.
    if (instrument.fullRedraw != 0) {
        for (int32_t i = 0; i < instrument.numParams && i < kParamCount; ++i)
            instrument.paramValues[i] = paramText(instrument, i, instrument.scratchText);
        Rectangle(dc, 0, 0, width, height);
        for (const ControlNode* control = instrument.controls; control != nullptr; control = control->next)
            drawControl(dc, instrument, *control);
        --instrument.fullRedraw;
    } else {
        for (ControlNode* control = instrument.controls; control != nullptr; control = control->next) {
            // Cleared before drawing, so that a mark set meanwhile by another thread stays.
            if (control->dirty.exchange(0) == 0) continue;
            // With pen and brush both in the background colour, Rectangle erases the control's box
            // without leaving an outline. Its far edges are scaled from the sum, so neighbours
            // meet: left 10 plus width 20 scales the same 30 as a control starting at 30.
            usePen(dc, 1, instrument.backColour);
            useBrush(dc, instrument.backColour);
            Rectangle(dc, scaledCoordinate(control->left, scale), scaledCoordinate(control->top, scale),
                      scaledCoordinate(control->left + control->width, scale),
                      scaledCoordinate(control->top + control->height, scale));
            drawControl(dc, instrument, *control);
        }
    }

    // Selecting an original back returns the last pen, brush or font still in use, which can then
    // be deleted. Null entries were never swapped.
    for (HGDIOBJ object : original)
        if (object != nullptr) DeleteObject(SelectObject(dc, object));

    copyToWindow(window, dc, width, height);
}

}  // namespace fennomar
