// The editor object: open, close, the event thread, the host's idle calls and the repaint
// requests that reach the window from any thread.
#include "x11editor/x11_editor.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "layout/geometry.h"
#include "layout/layout.h"
#include "shell/editor_factory.h"
#include "shell/qel_vst.h"
#include "x11editor/x11_window.h"

namespace fennomar {

namespace {

// While the host's last effEditIdle is more recent than this, the host handles the events.
constexpr int64_t kIdleLeaseNs = 250'000'000;
// How often the thread looks whether the host still calls effEditIdle, ms.
constexpr int kLeaseCheckMs = 50;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool hostHandlesEvents(const X11Window& w) { return nowNs() - w.lastIdle.load() < kIdleLeaseNs; }

// The open windows by Instrument, for repaint requests that come from the host's threads.
std::mutex openLock;
std::vector<std::pair<const Instrument*, X11Window*>> openWindows;

void registerWindow(const Instrument* instrument, X11Window* window) {
    std::lock_guard<std::mutex> guard(openLock);
    openWindows.emplace_back(instrument, window);
}

void unregisterWindow(X11Window* window) {
    std::lock_guard<std::mutex> guard(openLock);
    openWindows.erase(std::remove_if(openWindows.begin(), openWindows.end(),
                                     [window](const auto& entry) { return entry.second == window; }),
                      openWindows.end());
}

void drainWake(int fd) {
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) > 0) {}
}

// The editor's own event thread: waits on the connection and on repaint requests, and
// handles events whenever the host has not called effEditIdle lately.
void runEvents(X11Editor* editor, X11Window* w) {
    const int connectionFd = xcb_get_file_descriptor(w->connection);
    // Events that the connection read while open waited for the server are queued already,
    // where polling the connection would not see them.
    if (!hostHandlesEvents(*w)) {
        std::lock_guard<std::mutex> guard(w->eventLock);
        pumpEvents(*editor, *w);
    }
    while (!w->stopping.load()) {
        const bool host = hostHandlesEvents(*w);
        pollfd fds[2] = {{w->wakeFd, POLLIN, 0}, {connectionFd, POLLIN, 0}};
        // While the host handles events the connection is left to it; the thread only looks
        // now and then whether it still does.
        poll(fds, host ? 1 : 2, host ? kLeaseCheckMs : -1);
        drainWake(w->wakeFd);
        if (w->stopping.load()) break;
        if (hostHandlesEvents(*w)) continue;
        std::lock_guard<std::mutex> guard(w->eventLock);
        pumpEvents(*editor, *w);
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

X11Editor::X11Editor(qelVst* effect, Instrument* inst) : vst::AEffEditor(effect), instrument(inst), owner(effect) {
    if (effect != nullptr) effect->setEditor(this);
    className[0] = 0;
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(scaledCoordinate(inst->editorHeight, inst->editorScale));
    rect.right = static_cast<int16_t>(scaledCoordinate(inst->editorWidth, inst->editorScale));
}

X11Editor::~X11Editor() {
    // The effect's Instrument is already torn down here: only the window is released.
    std::lock_guard<std::mutex> windowGuard(windowLock);
    if (window != nullptr) {
        X11Window* w = window;
        window = nullptr;
        unregisterWindow(w);
        w->stopping = true;
        wakeEventThread(*w);
        if (w->thread.joinable()) w->thread.join();
        destroyX11Window(w);
    }
}

bool X11Editor::open(void* parent) {
    // A host that opens twice without closing gets a fresh window, not a second one.
    if (window != nullptr) close();
    std::lock_guard<std::mutex> windowGuard(windowLock);
    AEffEditor::open(parent);
    if (className[0] == 0) {
        refreshControls(*instrument);
        const char* name = instrument->nameTable != nullptr ? instrument->nameTable[kNameEntry] : "";
        std::snprintf(className, sizeof className, "VST_%s_%X", name, moduleTag());
    }
    // Owed before the event thread can paint: the window's first paints are full ones.
    std::atomic_ref<int32_t>(instrument->fullRedraw).store(2);
    X11Window* w =
        createX11Window(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parent)), rect.right, rect.bottom, className);
    if (w != nullptr) {
        window = w;
        instrument->editorWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(w->id));
        registerWindow(instrument, w);
        w->thread = std::thread(runEvents, this, w);
    }
    return true;
}

void X11Editor::close() {
    // A host that calls effEditIdle from another thread may be inside it now: wait for it.
    std::lock_guard<std::mutex> windowGuard(windowLock);
    X11Window* w = window;
    if (w != nullptr) {
        unregisterWindow(w);  // no repaint request reaches it from here on
        w->stopping = true;
        wakeEventThread(*w);
        if (w->thread.joinable()) w->thread.join();
        window = nullptr;
        instrument->editorWindow = nullptr;
        destroyX11Window(w);
    }
    AEffEditor::close();
}

void X11Editor::idle() {
    // Never waits: while the window opens or closes, or the editor's thread handles events,
    // this call leaves them alone.
    std::unique_lock<std::mutex> windowGuard(windowLock, std::try_to_lock);
    if (!windowGuard.owns_lock() || window == nullptr) return;
    X11Window* w = window;
    w->lastIdle = nowNs();
    std::unique_lock<std::mutex> guard(w->eventLock, std::try_to_lock);
    if (!guard.owns_lock()) return;
    pumpEvents(*this, *w);
}

void setControlValue(X11Editor& editor, ControlNode* control, float x) { editControl(editor.owner->core, control, x); }

void createEditor(qelVst& effect) { new (std::nothrow) X11Editor(&effect, &effect.core.instrument); }

void stopEditor(qelVst& effect) {
    if (vst::AEffEditor* editor = effect.getEditor()) editor->close();
}

void invalidateEditor(Instrument& instrument) {
    std::lock_guard<std::mutex> guard(openLock);
    for (auto& [owner, w] : openWindows)
        if (owner == &instrument) {
            w->repaintWanted = true;
            wakeEventThread(*w);
        }
}

}  // namespace fennomar
