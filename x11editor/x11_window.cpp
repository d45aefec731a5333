// The editor's connection, child window and off-screen surface. Created and destroyed on the
// host's thread; the event handler uses them in between.
#include "x11editor/x11_window.h"

#include <cairo.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fennomar {

namespace {

// Blocks until the server answers. The zero asks it to create the atom when no client has used the
// name yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void internAtoms(xcb_connection_t* c, X11Atoms& a) {
    a.xdndAware = internAtom(c, "XdndAware");
    a.xdndEnter = internAtom(c, "XdndEnter");
    a.xdndPosition = internAtom(c, "XdndPosition");
    a.xdndStatus = internAtom(c, "XdndStatus");
    a.xdndLeave = internAtom(c, "XdndLeave");
    a.xdndDrop = internAtom(c, "XdndDrop");
    a.xdndFinished = internAtom(c, "XdndFinished");
    a.xdndSelection = internAtom(c, "XdndSelection");
    a.xdndTypeList = internAtom(c, "XdndTypeList");
    a.xdndActionCopy = internAtom(c, "XdndActionCopy");
    a.uriList = internAtom(c, "text/uri-list");
    a.dropData = internAtom(c, "FENNOMAR_DROP");
    a.wmClass = XCB_ATOM_WM_CLASS;
    a.wmName = XCB_ATOM_WM_NAME;
    a.utf8String = internAtom(c, "UTF8_STRING");
}

// Writes depth on a match alone, so the caller's starting value stands when the screen doesn't
// list the visual.
const xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id, uint8_t& depth) {
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem != 0; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == id) {
                depth = d.data->depth;
                return v.data;
            }
    return nullptr;
}

// How 0x00RRGGBB pixels reach a window of the given visual.
PixelFormat pixelFormat(const xcb_setup_t* setup, const xcb_visualtype_t* visual, uint8_t depth) {
    PixelFormat f;
    f.depth = depth;
    // Stays zero when the server lists no pixmap format for this depth, and uploadBackBuffer then
    // sends nothing.
    f.bitsPerPixel = 0;
    for (xcb_format_iterator_t i = xcb_setup_pixmap_formats_iterator(setup); i.rem != 0; xcb_format_next(&i))
        if (i.data->depth == depth) f.bitsPerPixel = i.data->bits_per_pixel;
    f.swapBytes = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
        f.bitsPerPixel = 0;  // no upload: colour maps are not supported
        return f;
    }
    f.redMask = visual->red_mask;
    f.greenMask = visual->green_mask;
    f.blueMask = visual->blue_mask;
    f.direct =
        f.bitsPerPixel == 32 && !f.swapBytes && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF;
    return f;
}

// One channel (0..255) placed under mask.
uint32_t place(uint32_t channel, uint32_t mask) {
    // An empty mask has no lowest set bit, so the search below would find nothing to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1u) != 0 && bits < 32 - shift) ++bits;
    // Narrow channels lose their low bits, wide ones get zeros below. With mask 0xF800, shift is
    // 11 and bits is 5: 255 becomes 31, placed as 0xF800. A ten-bit channel turns 255 into 1020.
    const uint32_t value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
    return (value << shift) & mask;
}

// Waits until the server has handled every request sent so far.
void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The length is in bytes and passed explicitly, so the text may contain zero bytes, as the class
// hint does.
void setText(X11Window& w, xcb_atom_t property, xcb_atom_t type, const char* text, uint32_t length) {
    xcb_change_property(w.connection, XCB_PROP_MODE_REPLACE, w.id, property, type, 8, length, text);
}

}  // namespace

X11Window* createX11Window(uint32_t parent, int32_t width, int32_t height, const char* className) {
    if (parent == XCB_NONE || width <= 0 || height <= 0) return nullptr;
    auto* w = new X11Window;
    w->width = width;
    w->height = height;
    w->connection = xcb_connect(nullptr, nullptr);
    xcb_connection_t* c = w->connection;
    if (xcb_connection_has_error(c) != 0) {
        // xcb_connect returns an object even on failure, and it still has to be disconnected. The
        // destroy function accepts a half-built window because the members start out null,
        // XCB_NONE or -1.
        destroyX11Window(w);
        return nullptr;
    }
    // The parent's screen and visual; a parent that does not exist ends the open here.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = nullptr;
    // A display can have several screens; the parent's is the one whose root window matches the
    // root in its geometry.
    if (geometry != nullptr)
        for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem != 0; xcb_screen_next(&s))
            if (s.data->root == geometry->root) screen = s.data;
    if (attributes == nullptr || screen == nullptr) {
        std::free(attributes);
        std::free(geometry);
        destroyX11Window(w);
        return nullptr;
    }
    uint8_t depth = geometry->depth;
    // The visual belongs to the connection's setup data, so it remains valid after the replies are
    // freed.
    const xcb_visualtype_t* visual = findVisual(screen, attributes->visual, depth);
    w->format = pixelFormat(setup, visual, depth);
    w->root = screen->root;
    std::free(attributes);
    std::free(geometry);

    internAtoms(c, w->atoms);
    // The limit is reported in units of four bytes: 65535 units are 262140 bytes.
    w->maxRequestBytes = xcb_get_maximum_request_length(c) * 4u;

    w->id = xcb_generate_id(c);
    const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
    // The values must follow the order of the mask's bits: back pixmap, border pixel, event mask.
    // Without a background the server doesn't clear exposed areas before they are painted, which
    // would flicker.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                   XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    // Depth and visual are copied from the parent, which is why the pixel format worked out from
    // the parent also holds for this window.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w->id, parent, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, mask,
                      values);
    // Accepts file drops (XDND version 5), is named like the Windows editor's window and class.
    const uint32_t version = 5;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w->id, w->atoms.xdndAware, XCB_ATOM_ATOM, 32, 1, &version);
    setText(*w, w->atoms.wmName, XCB_ATOM_STRING, "Window", 6);
    // WM_CLASS holds two zero-terminated strings, instance and class, and both get the same name
    // here. The editor's 100-byte className has at most 99 characters, which makes 2 * 99 + 2 =
    // 200 bytes and fits the buffer; a larger name buffer needs a larger hint.
    char classHint[220];
    const int nameLength = static_cast<int>(std::strlen(className));
    std::memcpy(classHint, className, static_cast<size_t>(nameLength) + 1);
    std::memcpy(classHint + nameLength + 1, className, static_cast<size_t>(nameLength) + 1);
    setText(*w, w->atoms.wmClass, XCB_ATOM_STRING, classHint, static_cast<uint32_t>(2 * nameLength + 2));

    w->gc = xcb_generate_id(c);
    const uint32_t gcValues[] = {0};
    xcb_create_gc(c, w->gc, w->id, XCB_GC_GRAPHICS_EXPOSURES, gcValues);

    w->backBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(w->backBuffer) != CAIRO_STATUS_SUCCESS) {
        // On failure cairo hands back an error surface rather than null. With the pointer cleared
        // the window still opens, and uploads return early.
        cairo_surface_destroy(w->backBuffer);
        w->backBuffer = nullptr;
    }
    // Non-blocking, so that draining it ends once the counter is empty and a wake-up can't stall
    // its caller. Processes started by the host don't inherit it across exec.
    w->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    xcb_map_window(c, w->id);
    roundTrip(c);  // the window stands in the parent when effEditOpen returns
    return w;
}

// Requests to the server come first, while the connection still exists; the local resources
// follow. The event thread uses the connection, the surface and the descriptor, so it must have
// been joined before.
void destroyX11Window(X11Window* w) {
    if (w == nullptr) return;
    if (w->connection != nullptr) {
        if (xcb_connection_has_error(w->connection) == 0) {
            // Both may already be gone with a destroyed parent; the errors come back as events
            // that nobody reads, and disconnecting frees whatever is left on the server.
            if (w->gc != XCB_NONE) xcb_free_gc(w->connection, w->gc);
            // When the window went down with its parent, its id no longer names anything to
            // destroy.
            if (w->id != XCB_NONE && !w->gone) xcb_destroy_window(w->connection, w->id);
            roundTrip(w->connection);  // gone from the parent when effEditClose returns
        }
        // Also done for a connection in error, since its client-side memory and socket have to be
        // released either way.
        xcb_disconnect(w->connection);
    }
    if (w->backBuffer != nullptr) cairo_surface_destroy(w->backBuffer);
    releaseFonts(w->fonts);
    if (w->wakeFd >= 0) close(w->wakeFd);
    delete w;
}

// Sends the surface's own memory when the formats agree, otherwise a converted copy. Returns
// without drawing when there is no surface, no window or no usable pixel format.
void uploadBackBuffer(X11Window& w) {
    if (w.backBuffer == nullptr || w.gone || w.format.bitsPerPixel == 0) return;
    xcb_connection_t* c = w.connection;
    if (xcb_connection_has_error(c) != 0) return;
    const uint8_t* pixels = cairo_image_surface_get_data(w.backBuffer);
    const int32_t stride = cairo_image_surface_get_stride(w.backBuffer);
    if (pixels == nullptr) return;

    const PixelFormat& f = w.format;
    int32_t rowBytes = stride;
    if (!f.direct) {
        if (f.bitsPerPixel != 16 && f.bitsPerPixel != 32) return;
        const int32_t bytes = f.bitsPerPixel / 8;
        // Rows are padded to a multiple of four bytes: 101 pixels of two bytes take 202, rounded
        // up to 204.
        rowBytes = (w.width * bytes + 3) & ~3;
        // The vector keeps its capacity, so later uploads of the same size don't allocate again.
        w.converted.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(w.height), 0);
        for (int32_t y = 0; y < w.height; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
            uint8_t* out = w.converted.data() + static_cast<ptrdiff_t>(y) * rowBytes;
            for (int32_t x = 0; x < w.width; ++x) {
                // Cairo stores each pixel as one native 32-bit word with alpha in the top byte;
                // alpha is dropped here.
                const uint32_t p = in[x];
                const uint32_t v = place((p >> 16) & 0xFFu, f.redMask) | place((p >> 8) & 0xFFu, f.greenMask) |
                                   place(p & 0xFFu, f.blueMask);
                for (int32_t b = 0; b < bytes; ++b) {
                    // Writes the bytes in the server's order. For a 16-bit value of 0xF800 that is
                    // 00 F8 normally and F8 00 when swapped.
                    const int32_t shift = f.swapBytes ? 8 * (bytes - 1 - b) : 8 * b;
                    out[x * bytes + b] = static_cast<uint8_t>(v >> shift);
                }
            }
        }
        // From here on pixels and rowBytes describe the converted copy, so the strips below work
        // the same for both cases.
        pixels = w.converted.data();
    }
    // Strips of rows, each within the server's largest request.
    const uint32_t header = 24;
    // With a limit of 262140 bytes and rows of 3200, a strip holds 262116 / 3200 = 81 rows, so 200
    // rows go out as 81, 81 and 38.
    int32_t rowsPerStrip =
        w.maxRequestBytes > header ? static_cast<int32_t>((w.maxRequestBytes - header) / rowBytes) : 1;
    // At least one row per strip, or the loop below would not advance.
    if (rowsPerStrip < 1) rowsPerStrip = 1;
    for (int32_t y = 0; y < w.height; y += rowsPerStrip) {
        const int32_t rows = y + rowsPerStrip <= w.height ? rowsPerStrip : w.height - y;
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.id, w.gc, static_cast<uint16_t>(w.width),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, f.depth,
                      static_cast<uint32_t>(rows * rowBytes), pixels + static_cast<ptrdiff_t>(y) * rowBytes);
    }
    // Requests wait in xcb's output buffer until flushed. No reply is awaited, so painting isn't
    // held up by the server.
    xcb_flush(c);
}

// Each write adds one to the eventfd's counter and a single read resets it, so several wake-ups
// before the thread runs merge into one. Set the flag the thread should see before calling this.
void wakeEventThread(X11Window& w) {
    if (w.wakeFd < 0) return;
    const uint64_t one = 1;
    ssize_t written = write(w.wakeFd, &one, sizeof one);
    (void)written;  // a full counter already wakes the thread
}

}  // namespace fennomar
