// Painting into the back buffer and the one copy to the window per WM_PAINT. Every pen,
// brush and font is created for one drawing step and deleted when the next step replaces
// it; the paint puts the device context's own objects back at its end.
#include <cmath>
#include <cstring>

#include "layout/geometry.h"
#include "editor/qel_gui.h"
#include "shell/qel_vst.h"

namespace fennomar {

namespace {

// Paints the editor in two stages: controls are drawn with GDI into the back buffer, then the
// finished picture is copied to the window. paintEditor puts its own pen, brush and font into the
// device context first, and the drawing helpers then swap in new objects through replaceObject,
// which deletes whatever it displaces. That swap relies on paintEditor having set the context's
// own objects aside and putting them back last. The Instrument supplies the control list, scale,
// colours and redraw counter that steer each paint.
const COLORREF kTrackColour = RGB(85, 85, 85);

// colour × k, each channel truncated and capped at 255.
COLORREF shade(COLORREF colour, double k) {
    // With k = 1.3 a channel of 200 becomes 260 and is capped at 255, while 100 becomes 130; a
    // bright colour therefore shifts in hue as its channels cap at different points.
    auto channel = [k](unsigned c) {
        const int32_t v = truncToInt(static_cast<double>(c) * k);
        return static_cast<unsigned>(v > 255 ? 255 : v < 0 ? 0 : v);
    };
    return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

// Selects a newly created object and deletes the one it replaces. An object that cannot be
// selected is deleted at once.
void replaceObject(HDC dc, HGDIOBJ created) {
    // A failed creation leaves the previous object selected, so drawing goes on with the old pen,
    // brush or font.
    if (created == nullptr) return;
    HGDIOBJ replaced = SelectObject(dc, created);
    if (replaced == nullptr || replaced == HGDI_ERROR) {
        DeleteObject(created);
        return;
    }
    // The old object can be deleted only now, since GDI does not free an object that is still
    // selected into a device context.
    DeleteObject(replaced);
}

void usePen(HDC dc, int width, COLORREF colour) { replaceObject(dc, CreatePen(PS_SOLID, width, colour)); }
void useBrush(HDC dc, COLORREF colour) { replaceObject(dc, CreateSolidBrush(colour)); }

// Arc uses its start and end points only as directions from the centre of the box, so callers may
// pass offsets that lie well outside the ellipse.
int radial(int32_t centre, float offset) { return truncToInt(static_cast<float>(centre) + offset); }

}  // namespace

// The caller owns the returned font. The null face name and the zeros leave the choice of typeface
// to GDI's font matching.
HFONT styledFont(int height, uint32_t flags) {
    return CreateFontA(height, 0, 0, 0, (flags & kBoldText) != 0 ? FW_BOLD : FW_NORMAL, (flags & kItalicText) != 0,
                       (flags & kUnderlinedText) != 0, (flags & kStruckText) != 0, 0, 0, 0, 0, 0, nullptr);
}

// The font must be selected before this call, because the extent is measured with the current one.
// Text 24 wide in a box of 60 starts 18 from the left; text wider than the box gets a negative
// offset and overhangs both sides.
void drawCentredText(HDC dc, int left, int top, int width, int height, const char* text, COLORREF colour) {
    if (text == nullptr || text[0] == 0) return;
    SetTextColor(dc, colour);
    const int length = static_cast<int>(std::strlen(text));
    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, text, length, &extent);
    TextOutA(dc, left + (width - extent.cx) / 2, top + (height - extent.cy) / 2, text, length);
}

// Angles run counterclockwise from the right, the direction in which Arc draws by default, and
// screen y grows downwards, so a point above the centre has a negative y offset. The centre comes
// from the width alone, so the box is expected to be square.
void lampBody(HDC dc, COLORREF lineColour, int left, int top, int right, int bottom, COLORREF colour) {
    const int32_t d = right - left;
    const int32_t cx = left + d / 2;
    const int32_t cy = top + d / 2;
    const float df = static_cast<float>(d);
    usePen(dc, 1, lineColour);
    useBrush(dc, colour);
    Ellipse(dc, left, top, right, bottom);
    usePen(dc, 1, shade(colour, 1.3));  // highlight, 45° to 195°
    Arc(dc, left + 1, top + 1, right - 1, bottom - 1, radial(cx, 0.70710677f * df), radial(cy, -0.70710677f * df),
        radial(cx, -0.9659258f * df), radial(cy, 0.25881907f * df));
    usePen(dc, 1, shade(colour, 0.8));  // shadow, 225° to 15°
    Arc(dc, left + 1, top + 1, right - 1, bottom - 1, radial(cx, -0.7071068f * df), radial(cy, 0.7071067f * df),
        radial(cx, 0.9659258f * df), radial(cy, -0.25881904f * df));
}

namespace {

// Draws from back to front: grey track, value arc over it, round face, pointer mark, then the
// optional text. Later parts cover earlier ones, so the order matters.
void drawKnob(HDC dc, const Instrument& instrument, const ControlNode& control) {
    const PixelRect r = pixelRect(control, instrument.editorScale);
    const float w = static_cast<float>(r.width);
    const int32_t h = r.width / 2;
    const int32_t cx = r.left + h;
    const int32_t cy = r.top + h;
    // The ring is 12% of the width, truncated, but at least 3 pixels: width 40 gives p = 4, width
    // 20 gives 2 and is raised to 3. GDI centres a wide pen on its path, hence the inset of about
    // half of p for the arc's box.
    int32_t p = truncToInt(0.12 * static_cast<double>(w));
    if (p < 3) p = 3;
    const int32_t q = p / 2;
    const int boxLeft = r.left + q + 1, boxTop = r.top + q + 1;
    const int boxRight = r.left + r.width - q - 1, boxBottom = r.top + r.height - q - 1;

    // Track from about 39° below the horizontal on the right, over the top, to 225°.
    const int endX = radial(cx, -0.7071068f * w), endY = radial(cy, 0.7071067f * w);
    usePen(dc, p, kTrackColour);
    Arc(dc, boxLeft, boxTop, boxRight, boxBottom, radial(cx, 0.70710665f * w), radial(cy, 0.57357657f * w), endX, endY);

    const float v = controlValue(instrument, control);
    // Value 0 points to 225° (lower left), 0.5 to 90° (straight up) and 1 to -45° (lower right), a
    // sweep of 270°.
    const float degrees = 225.0f - v * 270.0f;
    const float radians = static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const int valueX = truncToInt(static_cast<float>(cx) + w * c);
    // The sine is subtracted because screen y grows downwards.
    const int valueY = truncToInt(static_cast<float>(cy) - w * s);
    usePen(dc, p, control.accentColour);
    // From a point to itself an arc would be a full circle: at the minimum nothing is drawn.
    if (valueX != endX || valueY != endY) Arc(dc, boxLeft, boxTop, boxRight, boxBottom, valueX, valueY, endX, endY);

    lampBody(dc, instrument.lineColour, r.left + p, r.top + p, r.left + r.width - p, r.top + r.width - p,
             control.faceColour);

    // The pointer mark runs along the value's angle from the middle of the ring inwards: with
    // width 40 and p = 4, from radius 18 to radius 14.
    usePen(dc, p, shade(control.faceColour, 1.3));
    const float outer = static_cast<float>(r.width - p) * 0.5f;
    const float inner = static_cast<float>(h) - 1.5f * static_cast<float>(p);
    MoveToEx(dc, truncToInt(static_cast<float>(cx) + outer * c), truncToInt(static_cast<float>(cy) - outer * s),
             nullptr);
    LineTo(dc, truncToInt(static_cast<float>(cx) + inner * c), truncToInt(static_cast<float>(cy) - inner * s));

    // A font size of 0 marks a knob without text. Otherwise the parameter's text is centred in the
    // whole control box, not only in the round face.
    if (control.fontSize != 0) {
        replaceObject(dc, styledFont(fontHeight(control, instrument.editorScale), control.flags));
        char text[kParamTextSize] = {};
        paramText(instrument, control.id, text);
        drawCentredText(dc, r.left, r.top, r.width, r.height, text, control.accentColour);
    }
}

// Rectangle outlines with the current pen and fills with the current brush, so both are set before
// it, and the font before the text is measured.
void drawLabel(HDC dc, const Instrument& instrument, const ControlNode& control) {
    const PixelRect r = pixelRect(control, instrument.editorScale);
    usePen(dc, 1, instrument.lineColour);
    useBrush(dc, control.faceColour);
    Rectangle(dc, r.left, r.top, r.right(), r.bottom());
    replaceObject(dc, styledFont(fontHeight(control, instrument.editorScale), control.flags));
    drawCentredText(dc, r.left, r.top, r.width, r.height, control.text, control.accentColour);
}

// A control of another kind draws nothing.
void drawControl(HDC dc, const Instrument& instrument, const ControlNode& control) {
    if (control.kind == Knob)
        drawKnob(dc, instrument, control);
    else if (control.kind == Label)
        drawLabel(dc, instrument, control);
}

// BeginPaint and EndPaint run even without a source, since they are what clears the window's
// update region; otherwise Windows would keep sending WM_PAINT.
void copyToWindow(HWND window, HDC source, int width, int height) {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    if (source != nullptr) BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
    EndPaint(window, &paint);
}

}  // namespace

void paintEditor(qelGui& editor, HWND window) {
    Instrument& instrument = *editor.instrument;
    const float scale = instrument.editorScale;
    const int width = scaledCoordinate(instrument.editorWidth, scale);
    const int height = scaledCoordinate(instrument.editorHeight, scale);
    while (editor.owner->engineReady.load() == 0) Sleep(1);

    HDC dc = editor.backDC;
    if (dc == nullptr) {  // no back buffer: validate the window so that WM_PAINT stops
        copyToWindow(window, nullptr, width, height);
        return;
    }

    // One object of each kind, as SelectObject replaces only an object of the same kind.
    HGDIOBJ created[3] = {CreatePen(PS_SOLID, 1, instrument.lineColour), CreateSolidBrush(instrument.backColour),
                          CreateFontA(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, nullptr)};
    // A null entry means that nothing was swapped for that kind, and the restoring loop skips it.
    HGDIOBJ original[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (created[i] == nullptr) continue;
        original[i] = SelectObject(dc, created[i]);
        if (original[i] == nullptr || original[i] == HGDI_ERROR) {
            original[i] = nullptr;
            DeleteObject(created[i]);
        }
    }

    // The counter holds the full repaints still due. open() sets it to 2, so the next two paints
    // redraw everything. Dirty marks are not cleared on this path, so a marked control is drawn
    // once more by the first partial paint.
    if (instrument.fullRedraw != 0) {
        // Only the returned values are kept here; the text goes to a scratch buffer. The double
        // bound keeps the index inside both the parameters in use and kParamCount.
        for (int32_t i = 0; i < instrument.numParams && i < kParamCount; ++i)
            instrument.paramValues[i] = paramText(instrument, i, instrument.scratchText);
        Rectangle(dc, 0, 0, width, height);
        // List order is drawing order: where controls overlap, the later one lies on top.
        for (const ControlNode* control = instrument.controls; control != nullptr; control = control->next)
            drawControl(dc, instrument, *control);
        --instrument.fullRedraw;
    } else {
        for (ControlNode* control = instrument.controls; control != nullptr; control = control->next) {
            // Cleared before drawing, so that a mark set meanwhile by another thread stays.
            if (control->dirty.exchange(0) == 0) continue;
            // Pen and brush both take the background colour, so erasing the old picture leaves no
            // outline around it.
            usePen(dc, 1, instrument.backColour);
            useBrush(dc, instrument.backColour);
            Rectangle(dc, scaledCoordinate(control->left, scale), scaledCoordinate(control->top, scale),
                      scaledCoordinate(control->left + control->width, scale),
                      scaledCoordinate(control->top + control->height, scale));
            drawControl(dc, instrument, *control);
        }
    }

    // Selecting the original returns the object last used in its place, which is then deselected
    // and can be deleted.
    for (HGDIOBJ object : original)
        if (object != nullptr) DeleteObject(SelectObject(dc, object));

    copyToWindow(window, dc, width, height);
}

}  // namespace fennomar
