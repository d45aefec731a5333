// The editor's text faces: a common sans-serif family found through fontconfig, in the four
// styles that the controls' flags select, each loaded when first drawn and released when the
// window closes.
#pragma once

#include <cstdint>

typedef struct _cairo_font_face cairo_font_face_t;

namespace fennomar {

// Families tried in this order: the first that fontconfig has is used. The first two keep
// the proportions of the usual Windows sans-serif face, so "Window" fits its 56-pixel
// caption at 16 pixels; the condensed one fits as well; the generic name is the last resort.
extern const char* const kFontFamilies[];

struct FontFace {
    cairo_font_face_t* face = nullptr;
    double cellPerEm = 0.0;  // (ascent + descent) / em size: a 16-pixel cell is 16 / cellPerEm em
};

struct FontSet {
    FontFace styles[4];  // plain, bold, italic, bold italic
};

// The face for flags' bold and italic bits; a face with a null cairo face when none can be had.
const FontFace& fontFor(FontSet& fonts, uint32_t flags);
void releaseFonts(FontSet& fonts);

// The family that the editor's text uses (empty when fontconfig finds none). Any thread.
const char* chosenFontFamily();

}  // namespace fennomar
