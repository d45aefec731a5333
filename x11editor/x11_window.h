// The editor's window between open and close: the connection to the X server, the child
// window, the off-screen surface, the fonts, and the state of event handling.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "x11editor/fonts.h"

typedef struct _cairo_surface cairo_surface_t;

namespace fennomar {

struct EditorView;

struct X11Atoms {
    xcb_atom_t xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished;
    xcb_atom_t xdndSelection, xdndTypeList, xdndActionCopy, uriList, dropData;
    xcb_atom_t wmClass, wmName, utf8String;
};

// A file drag over the window (the XDND protocol, versions 2 to 5).
struct DragState {
    xcb_window_t source = XCB_NONE;  // none: no drag under way
    uint32_t version = 0;
    bool offersUris = false;    // the source offers text/uri-list
    int32_t x = 0, y = 0;       // last position, window pixels
    bool accepted = false;      // the last position was over a control that takes drops
    bool awaitingData = false;  // dropped; the file list is on its way
};

// How the back buffer's pixels go to the window: directly when the window's visual keeps
// 32-bit pixels as 0x00RRGGBB in the server's byte order, otherwise converted.
struct PixelFormat {
    uint8_t depth = 24;
    uint8_t bitsPerPixel = 32;
    bool direct = true;
    bool swapBytes = false;
    uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};

struct X11Window {
    xcb_connection_t* connection = nullptr;
    xcb_window_t id = XCB_NONE;
    xcb_window_t root = XCB_NONE;
    xcb_gcontext_t gc = XCB_NONE;
    X11Atoms atoms{};
    PixelFormat format;
    uint32_t maxRequestBytes = 0;
    int32_t width = 0, height = 0;  // pixels
    cairo_surface_t* backBuffer = nullptr;
    std::vector<uint8_t> converted;  // upload buffer for windows whose pixels differ
    FontSet fonts;
    bool gone = false;  // the window was destroyed with its parent
    DragState drag;

    // Event handling: whoever handles events holds eventLock.
    std::mutex eventLock;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int64_t> lastIdle{INT64_MIN / 2};  // steady clock, ns, of the host's last idle call
    std::atomic<bool> repaintWanted{false};
    uint32_t seenChanges = 0;  // the instrument's editorChanges at the last look
    int wakeFd = -1;           // eventfd: the stop signal
};

// Connects to the display, creates the window as a child of parent and maps it, with its
// surface and fonts. Null when the display or the parent cannot be had. Host's thread.
X11Window* createX11Window(uint32_t parent, int32_t width, int32_t height, const char* className);
// Frees everything of the window and closes its connection. The event thread must be gone.
void destroyX11Window(X11Window* window);

// Copies the back buffer to the window.
void uploadBackBuffer(X11Window& window);

// Handles every event waiting on the connection, then paints when a repaint is wanted or
// the instrument's editorChanges moved since the last look. Caller holds eventLock.
void pumpEvents(EditorView& view, X11Window& window);

// Full or partial repaint into the back buffer, then one copy to the window.
void paintEditor(EditorView& view, X11Window& window);

// Wakes the event thread (stop). Any thread.
void wakeEventThread(X11Window& window);

}  // namespace fennomar
