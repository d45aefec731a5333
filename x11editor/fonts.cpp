/*
 * Chooses one font family through fontconfig and turns it into cairo faces, one per style. A call
 * of fontFor fills an empty slot of the caller's FontSet through loadFace, which gets the name
 * from family(), has fontconfig match the style and measures the face. The chosen name is shared
 * by all callers under familyLock and is searched for once. A FontSet has no lock, so its users
 * must take turns; releaseFonts gives its faces back.
 */
#include "x11editor/fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <strings.h>

#include <cstring>
#include <mutex>

#include "controls/control_node.h"

namespace fennomar {

// The terminating null also marks the entry before it as the generic name, so that entry must stay
// last.
const char* const kFontFamilies[] = {"Liberation Sans", "Arimo", "DejaVu Sans Condensed", "sans-serif", nullptr};

namespace {

std::mutex familyLock;
char familyName[64];
bool familyChosen = false;

bool hasFamily(FcPattern* pattern, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
    return false;
}

// fontconfig answers with the nearest font, which may be of quite another family; family()
// therefore checks the name. The caller destroys the result.
FcPattern* matchFamily(const char* family, int weight, int slant) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

// The first family of kFontFamilies that fontconfig really has (the generic name always counts).
const char* family() {
    std::lock_guard<std::mutex> guard(familyLock);
    if (familyChosen) return familyName;
    // Set before the search, so that a failure is remembered as the empty name and not tried
    // again.
    familyChosen = true;
    familyName[0] = 0;
    for (const char* const* candidate = kFontFamilies; *candidate != nullptr; ++candidate) {
        FcPattern* match = matchFamily(*candidate, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
        if (match == nullptr) continue;
        const bool generic = candidate[1] == nullptr;
        FcChar8* name = nullptr;
        if ((generic || hasFamily(match, *candidate)) &&
            FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
            // The generic entry is stored as the real family it stands for. The copy leaves the
            // last byte alone, which is zero from static storage.
            std::strncpy(familyName, generic ? reinterpret_cast<const char*>(name) : *candidate, sizeof familyName - 1);
            FcPatternDestroy(match);
            break;
        }
        FcPatternDestroy(match);
    }
    return familyName;
}

FontFace loadFace(bool bold, bool italic) {
    FontFace loaded;
    const char* name = family();
    if (name[0] == 0) return loaded;
    FcPattern* match =
        matchFamily(name, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (match == nullptr) return loaded;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    // cairo reports failure through the status of an error object, not through null.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return loaded;
    }
    // The cell height per em, from a scaled font of 100 pixels without hinted metrics.
    constexpr double kProbe = 100.0;
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, kProbe, kProbe);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* probe = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(probe, &extents);
    const bool ok = cairo_scaled_font_status(probe) == CAIRO_STATUS_SUCCESS && extents.ascent + extents.descent > 0;
    cairo_scaled_font_destroy(probe);
    cairo_font_options_destroy(options);
    if (!ok) {
        cairo_font_face_destroy(face);
        return loaded;
    }
    loaded.face = face;
    // With an ascent of 91 and a descent of 21 this is 1.12, so a 16-pixel cell needs a size of
    // about 14.3.
    loaded.cellPerEm = (extents.ascent + extents.descent) / kProbe;
    return loaded;
}

}  // namespace

const FontFace& fontFor(FontSet& fonts, uint32_t flags) {
    const bool bold = (flags & kBoldText) != 0;
    const bool italic = (flags & kItalicText) != 0;
    FontFace& slot = fonts.styles[(bold ? 1 : 0) + (italic ? 2 : 0)];
    // A failed load leaves the face null, so it is tried again at the next call.
    if (slot.face == nullptr) slot = loadFace(bold, italic);
    return slot;
}

void releaseFonts(FontSet& fonts) {
    for (FontFace& style : fonts.styles) {
        if (style.face != nullptr) cairo_font_face_destroy(style.face);
        // The reset lets fontFor load the style anew and a second release pass over it.
        style = FontFace{};
    }
}

const char* chosenFontFamily() { return family(); }

}  // namespace fennomar
