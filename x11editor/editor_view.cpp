// The view's life: open, close, the event thread, the host's idle calls, the knob gestures,
// and the repaint requests that reach the window from any thread.
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>

#include "layout/geometry.h"
#include "layout/layout.h"
#include "plugin/editor_hooks.h"
#include "plugin/repaint.h"
#include "x11editor/view.h"
#include "x11editor/x11_window.h"

namespace fennomar {

namespace {

// While the host's last idle call is more recent than this, the host handles the events.
constexpr int64_t kIdleLeaseNs = 250'000'000;
// How often the thread looks whether the host still calls idle, ms.
constexpr int kLeaseCheckMs = 50;
// How often the thread looks for changes that other threads marked without waking it (a
// host's parameter change may come from the audio thread, which makes no system call), ms.
constexpr int kFrameMs = 16;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool hostHandlesEvents(const X11Window& w) { return nowNs() - w.lastIdle.load() < kIdleLeaseNs; }

void drainWake(int fd) {
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) > 0) {}
}

// The view's own event thread: waits on the connection, on the stop signal and for the next
// frame, and handles events whenever the host has not called idle lately.
void runEvents(EditorView* view, X11Window* w) {
    const int connectionFd = xcb_get_file_descriptor(w->connection);
    // Events that the connection read while open waited for the server are queued already,
    // where polling the connection would not see them.
    if (!hostHandlesEvents(*w)) {
        std::lock_guard<std::mutex> guard(w->eventLock);
        pumpEvents(*view, *w);
    }
    while (!w->stopping.load()) {
        const bool host = hostHandlesEvents(*w);
        pollfd fds[2] = {{w->wakeFd, POLLIN, 0}, {connectionFd, POLLIN, 0}};
        // While the host handles events the connection is left to it; the thread only looks
        // now and then whether it still does.
        poll(fds, host ? 1 : 2, host ? kLeaseCheckMs : kFrameMs);
        drainWake(w->wakeFd);
        if (w->stopping.load()) break;
        if (hostHandlesEvents(*w)) continue;
        std::lock_guard<std::mutex> guard(w->eventLock);
        pumpEvents(*view, *w);
        if (xcb_connection_has_error(w->connection) != 0) break;  // the server is gone
    }
}

// The library's load address, as the Windows editor names its class by module handle.
unsigned moduleTag() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&moduleTag), &info) == 0) return 0;
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(info.dli_fbase) & 0xFFFFFFFFu);
}

}  // namespace

EditorView* createEditorView(PluginCore& core) {
    auto* view = new (std::nothrow) EditorView;
    if (view == nullptr) return nullptr;
    view->core = &core;
    editorViewSize(core, &view->width, &view->height);
    return view;
}

void destroyEditorView(EditorView* view) {
    if (view == nullptr) return;
    closeEditorView(view);
    delete view;
}

bool openEditorView(EditorView* view, void* parent) {
    if (view == nullptr) return false;
    // A host that opens twice without closing gets a fresh window, not a second one.
    if (view->window != nullptr) closeEditorView(view);
    std::lock_guard<std::mutex> windowGuard(view->windowLock);
    Instrument& instrument = view->core->instrument;
    if (view->className[0] == 0) {
        refreshControls(instrument);
        const char* name = instrument.nameTable != nullptr ? instrument.nameTable[kNameEntry] : "";
        std::snprintf(view->className, sizeof view->className, "VST_%s_%X", name, moduleTag());
    }
    // Owed before the event thread can paint: the window's first paints are full ones.
    std::atomic_ref<int32_t>(instrument.fullRedraw).store(2);
    X11Window* w = createX11Window(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parent)), view->width,
                                   view->height, view->className);
    if (w == nullptr) return false;
    // What was marked before the open is in the first full paints.
    w->seenChanges = instrument.editorChanges.load();
    view->window = w;
    instrument.editorWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(w->id));
    w->thread = std::thread(runEvents, view, w);
    return true;
}

void closeEditorView(EditorView* view) {
    if (view == nullptr) return;
    // A host that calls idle from another thread may be inside it now: wait for it.
    std::lock_guard<std::mutex> windowGuard(view->windowLock);
    X11Window* w = view->window;
    if (w == nullptr) return;
    w->stopping = true;
    wakeEventThread(*w);
    if (w->thread.joinable()) w->thread.join();
    // A press still held when the window goes: its gesture ends here.
    endGesture(*view);
    view->window = nullptr;
    // Another view of the same core (a second UI of one instance) may have opened since.
    void*& shown = view->core->instrument.editorWindow;
    if (shown == reinterpret_cast<void*>(static_cast<uintptr_t>(w->id))) shown = nullptr;
    destroyX11Window(w);
}

void idleEditorView(EditorView* view) {
    if (view == nullptr) return;
    // Never waits: while the window opens or closes, or the view's thread handles events,
    // this call leaves them alone.
    std::unique_lock<std::mutex> windowGuard(view->windowLock, std::try_to_lock);
    if (!windowGuard.owns_lock() || view->window == nullptr) return;
    X11Window* w = view->window;
    w->lastIdle = nowNs();
    std::unique_lock<std::mutex> guard(w->eventLock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    pumpEvents(*view, *w);
}

int editorViewFd(const EditorView* view) {
    if (view == nullptr || view->window == nullptr) return -1;
    return xcb_get_file_descriptor(view->window->connection);
}

void editorViewSize(const PluginCore& core, int32_t* width, int32_t* height) {
    const Instrument& instrument = core.instrument;
    if (width != nullptr) *width = scaledCoordinate(instrument.editorWidth, instrument.editorScale);
    if (height != nullptr) *height = scaledCoordinate(instrument.editorHeight, instrument.editorScale);
}

void setControlValue(EditorView& view, ControlNode* control, float x) {
    PluginCore& core = *view.core;
    if (control != nullptr && control->id != view.gesture && isParamControl(core.instrument, *control)) {
        if (!(x >= 0.0f && x <= 1.0f)) {
            beginControlEdit(core, control->id);
            editControl(core, control, x);
            endControlEdit(core, control->id);
            return;
        }
        beginGesture(view, control->id);
    }
    editControl(core, control, x);
}

void beginGesture(EditorView& view, int32_t index) {
    endGesture(view);
    beginControlEdit(*view.core, index);
    view.gesture = index;
}

void endGesture(EditorView& view) {
    if (view.gesture < 0) return;
    const int32_t index = view.gesture;
    view.gesture = -1;
    endControlEdit(*view.core, index);
}

// Every open view of instrument looks at the change count once a frame: raising it reaches
// them from any thread without a lock or a system call.
void invalidateEditor(Instrument& instrument) { noteEditorChange(instrument); }

}  // namespace fennomar
