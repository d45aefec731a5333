// The gui extension on the editor view (plugin/editor_view.h): embedded only, 364 x 104, not
// resizable; x11 on Linux, win32 on Windows. On Linux the view's X connection is served by the
// host's posix-fd-support and timer-support where it offers them, else by the view's own
// thread. The timer also serves the view on Windows, where it shows what the host changed.
#include <cstdint>
#include <cstring>

#include "clap/clap_instance.h"
#include "plugin/editor_view.h"

namespace fennomar {

namespace {

#if defined(_WIN32)
const char* const kApi = clap::CLAP_WINDOW_API_WIN32;
#else
const char* const kApi = clap::CLAP_WINDOW_API_X11;
#endif
constexpr uint32_t kTimerPeriodMs = 30;  // about one frame of a 30 Hz display

bool ourApi(const char* api, bool floating) { return !floating && api != nullptr && std::strcmp(api, kApi) == 0; }

void unregisterFd(ClapInstance& instance) {
    if (instance.registeredFd < 0) return;
    if (instance.hostFd != nullptr) instance.hostFd->unregister_fd(instance.host, instance.registeredFd);
    instance.registeredFd = -1;
}

// The window as a child of the parent the host gave, and its connection's descriptor in the
// host's run loop.
bool openView(ClapInstance& instance) {
    if (!openEditorView(instance.view, instance.parent)) return false;
    instance.shown = true;
    const int fd = editorViewFd(instance.view);
    if (fd != instance.registeredFd) unregisterFd(instance);
    if (fd >= 0 && instance.registeredFd < 0 && instance.hostFd != nullptr &&
        instance.hostFd->register_fd(instance.host, fd, clap::CLAP_POSIX_FD_READ))
        instance.registeredFd = fd;
    return true;
}

void closeView(ClapInstance& instance) {
    unregisterFd(instance);
    closeEditorView(instance.view);
    instance.shown = false;
}

bool CLAP_ABI guiIsApiSupported(const clap::clap_plugin*, const char* api, bool floating) {
    return ourApi(api, floating);
}

bool CLAP_ABI guiPreferredApi(const clap::clap_plugin*, const char** api, bool* floating) {
    if (api == nullptr || floating == nullptr) return false;
    *api = kApi;
    *floating = false;
    return true;
}

bool CLAP_ABI guiCreate(const clap::clap_plugin* plugin, const char* api, bool floating) {
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "gui.create");
    if (!ourApi(api, floating) || instance.view != nullptr) return false;
    instance.view = createEditorView(instance.core);
    if (instance.view == nullptr) return false;
    const clap::clap_host_timer_support* timer = instance.hostTimer;
    clap::clap_id id = clap::CLAP_INVALID_ID;
    if (timer != nullptr && timer->register_timer(instance.host, kTimerPeriodMs, &id)) instance.timerId = id;
    return true;
}

void CLAP_ABI guiDestroy(const clap::clap_plugin* plugin) { destroyInstanceEditor(instanceOf(plugin)); }

bool CLAP_ABI guiSetScale(const clap::clap_plugin*, double) { return false; }

bool CLAP_ABI guiGetSize(const clap::clap_plugin* plugin, uint32_t* width, uint32_t* height) {
    if (width == nullptr || height == nullptr) return false;
    int32_t w = 0, h = 0;
    editorViewSize(instanceOf(plugin).core, &w, &h);
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return w > 0 && h > 0;
}

bool CLAP_ABI guiCanResize(const clap::clap_plugin*) { return false; }

bool CLAP_ABI guiResizeHints(const clap::clap_plugin*, clap::clap_gui_resize_hints* hints) {
    if (hints == nullptr) return false;
    *hints = clap::clap_gui_resize_hints{false, false, false, 0, 0};
    return true;
}

// The one size there is.
bool CLAP_ABI guiAdjustSize(const clap::clap_plugin* plugin, uint32_t* width, uint32_t* height) {
    return guiGetSize(plugin, width, height);
}

bool CLAP_ABI guiSetSize(const clap::clap_plugin* plugin, uint32_t width, uint32_t height) {
    uint32_t w = 0, h = 0;
    return guiGetSize(plugin, &w, &h) && width == w && height == h;
}

bool CLAP_ABI guiSetParent(const clap::clap_plugin* plugin, const clap::clap_window* window) {
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "gui.set_parent");
    if (instance.view == nullptr || window == nullptr || window->api == nullptr || !ourApi(window->api, false))
        return false;
#if defined(_WIN32)
    void* parent = window->win32;
#else
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(window->x11));
#endif
    if (parent == nullptr) return false;
    instance.parent = parent;
    // A new parent of a shown editor: the window moves there.
    return !instance.shown || openView(instance);
}

bool CLAP_ABI guiSetTransient(const clap::clap_plugin*, const clap::clap_window*) { return false; }
void CLAP_ABI guiSuggestTitle(const clap::clap_plugin*, const char*) {}

bool CLAP_ABI guiShow(const clap::clap_plugin* plugin) {
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "gui.show");
    if (instance.view == nullptr || instance.parent == nullptr) return false;
    return instance.shown || openView(instance);
}

// The window goes; the view, its timer and its parent stay for the next show.
bool CLAP_ABI guiHide(const clap::clap_plugin* plugin) {
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "gui.hide");
    if (instance.view == nullptr) return false;
    closeView(instance);
    return true;
}

// The host's run loop: the view's pending events and repaints, and the knobs of parameters
// the host changed since the last call.
void serveView(ClapInstance& instance) {
    if (instance.view == nullptr) return;
    idleEditorView(instance.view);
}

void CLAP_ABI onTimer(const clap::clap_plugin* plugin, clap::clap_id id) {
    ClapInstance& instance = instanceOf(plugin);
    if (id == instance.timerId) serveView(instance);
}

void CLAP_ABI onFd(const clap::clap_plugin* plugin, int fd, clap::clap_posix_fd_flags_t) {
    ClapInstance& instance = instanceOf(plugin);
    if (fd == instance.registeredFd) serveView(instance);
}

const clap::clap_plugin_gui kGui = {guiIsApiSupported, guiPreferredApi, guiCreate,       guiDestroy,    guiSetScale,
                                    guiGetSize,        guiCanResize,    guiResizeHints,  guiAdjustSize, guiSetSize,
                                    guiSetParent,      guiSetTransient, guiSuggestTitle, guiShow,       guiHide};
const clap::clap_plugin_timer_support kTimer = {onTimer};
const clap::clap_plugin_posix_fd_support kFd = {onFd};

}  // namespace

const void* guiExtension(const char* id) {
    if (std::strcmp(id, clap::CLAP_EXT_GUI) == 0) return &kGui;
    if (std::strcmp(id, clap::CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimer;
#if !defined(_WIN32)
    if (std::strcmp(id, clap::CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFd;
#endif
    return nullptr;
}

void destroyInstanceEditor(ClapInstance& instance) {
    if (instance.view == nullptr) return;
    closeView(instance);
    if (instance.timerId != clap::CLAP_INVALID_ID && instance.hostTimer != nullptr)
        instance.hostTimer->unregister_timer(instance.host, instance.timerId);
    instance.timerId = clap::CLAP_INVALID_ID;
    destroyEditorView(instance.view);
    instance.view = nullptr;
    instance.parent = nullptr;
}

}  // namespace fennomar
