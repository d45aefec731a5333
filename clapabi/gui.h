// The gui extension and the host run-loop extensions an embedded X11 editor uses
// (timer-support, posix-fd-support).
#pragma once

#include <cstddef>
#include <cstdint>

#include "clapabi/core.h"

namespace clap {

// The extension ids are passed to get_extension, which answers with the matching function table or
// null.
constexpr const char* CLAP_EXT_GUI = "clap.gui";
constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

// The window system names are texts too: they are passed as api arguments and stored in
// clap_window, so compare their contents.
constexpr const char* CLAP_WINDOW_API_WIN32 = "win32";
constexpr const char* CLAP_WINDOW_API_X11 = "x11";
constexpr const char* CLAP_WINDOW_API_COCOA = "cocoa";
constexpr const char* CLAP_WINDOW_API_WAYLAND = "wayland";

using clap_xwnd = unsigned long;  // an X Window id
using clap_hwnd = void*;

// api tells which member of the union is valid; reading another one misreads the handle. The union
// starts at 8 and stays eight bytes wide even where unsigned long has four, because it also holds
// pointers.
struct clap_window {
    const char* api;
    union {
        void* cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
};

// The three bools fill bytes 0 to 2, and one byte of padding puts the ratio's width at 4. The
// ratio has meaning only with preserve_aspect_ratio set.
struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// The editor exists between create and destroy, and the sizing, parent and show calls belong in
// between. An embedded editor gets its parent through set_parent, a floating one its owner window
// through set_transient.
struct clap_plugin_gui {
    bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    // Both answers come back through the pointers; the result only tells whether they were filled
    // in.
    bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
    bool(CLAP_ABI* get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
    bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // width and height are read and written: the host passes a proposed size and gets back the
    // nearest one that the editor can take, for use with set_size.
    bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool(CLAP_ABI* set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
    bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
    void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
    bool(CLAP_ABI* show)(const clap_plugin* plugin);
    bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};

// The opposite direction: calls from the plug-in to the host about its window.
struct clap_host_gui {
    void(CLAP_ABI* resize_hints_changed)(const clap_host* host);
    bool(CLAP_ABI* request_resize)(const clap_host* host, uint32_t width, uint32_t height);
    bool(CLAP_ABI* request_show)(const clap_host* host);
    bool(CLAP_ABI* request_hide)(const clap_host* host);
    void(CLAP_ABI* closed)(const clap_host* host, bool was_destroyed);
};

// One function serves all of the plug-in's timers, so timer_id must be compared with the ids
// handed out at registration.
struct clap_plugin_timer_support {
    void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support {
    // The host chooses the id and writes it to timer_id; keep it, because unregister_timer needs
    // it.
    bool(CLAP_ABI* register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timer_id);
};

using clap_posix_fd_flags_t = uint32_t;
// Bits to be combined: waiting for input and errors is 1 | 4 = 5. The same bits tell on_fd what
// has happened.
enum : clap_posix_fd_flags_t {
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support {
    void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, clap_posix_fd_flags_t flags);
};

// A descriptor is its own key here, with no separate id. Unregister it before closing it, since
// the system may give the same number to another file.
struct clap_host_posix_fd_support {
    bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, clap_posix_fd_flags_t flags);
    bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};

static_assert(sizeof(clap_window) == 16 && offsetof(clap_window, x11) == 8);
static_assert(sizeof(clap_gui_resize_hints) == 12 && offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4);
// set_parent is the eleventh of fifteen pointers, 10 * 8 = 80, and the table takes 15 * 8 = 120
// bytes.
static_assert(sizeof(clap_plugin_gui) == 120 && offsetof(clap_plugin_gui, set_parent) == 80 &&
              offsetof(clap_plugin_gui, hide) == 112);
static_assert(sizeof(clap_host_gui) == 40);
static_assert(sizeof(clap_plugin_timer_support) == 8 && sizeof(clap_host_timer_support) == 16);
static_assert(sizeof(clap_plugin_posix_fd_support) == 8 && sizeof(clap_host_posix_fd_support) == 24);

}  // namespace clap
