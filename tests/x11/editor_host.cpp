/*
 * Plays the part of a plug-in host on an X display: it makes a window, opens the editor in it,
 * feeds it input and reads back what it drew. Synthetic and XTEST input both end in barrier(), so
 * once an input call returns the editor has handled the event and a test may check its state. The
 * waits poll through waitUntil(), which also makes the host's idle calls. Replies, selection
 * requests and damage reports arrive on one connection, so each loop that empties its queue must
 * count the damage events it meets, or paints would be lost.
 */
#include "editor_host.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <thread>

namespace x11test {

namespace {

constexpr int kHostX = 200, kHostY = 200;  // where the host window stands on the screen

// Requests on windows that the plug-in has destroyed fail harmlessly.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The steady clock keeps the time limits right when the system's wall clock is set.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts the names that do not start with a dot, or gives -1 when the folder cannot be opened.
// Reading /proc/self/fd needs a descriptor that is itself listed, so 8 entries there are reported
// as 7.
int entriesOf(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count - (std::strcmp(folder, "/proc/self/fd") == 0 ? 1 : 0);  // the one opendir holds
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Holdings& h) {
    return out << "{threads " << h.threads << ", files " << h.files << ", X clients " << h.clients << "}";
}

bool savePpm(const Capture& capture, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", capture.width, capture.height);
    for (uint32_t p : capture.pixels) {
        // Splits 0xRRGGBB into bytes in file order: 0x112233 is written as 11, 22, 33.
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, file);
    }
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed save.
    return std::fclose(file) == 0;
}

HostWindow::HostWindow(Display* display, int x, int y) : display_(display), x_(x), y_(y) {
    const int screen = DefaultScreen(display);
    window_ = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, 420, 160, 0, BlackPixel(display, screen),
                                  BlackPixel(display, screen));
    // Selected before the window is mapped: otherwise MapNotify could go unreported and the loop
    // below would wait forever.
    XSelectInput(display, window_, StructureNotifyMask);
    XMapWindow(display, window_);
    XEvent event;
    do XWindowEvent(display, window_, StructureNotifyMask, &event);
    while (event.type != MapNotify);
}

HostWindow::~HostWindow() {
    // The server destroys any child windows along with this one; the sync makes sure that has
    // happened before the destructor returns.
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

void EditorTest::SetUp() {
    // Xlib's default handler ends the process on a protocol error. The handler belongs to the
    // process, not to one display connection.
    XSetErrorHandler(ignoreErrors);
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display (DISPLAY=" << (getenv("DISPLAY") ? getenv("DISPLAY") : "") << ")";
    int error = 0;
    // The server assigns extension event numbers at run time, so the event loops recognise a paint
    // as damageEvent + XDamageNotify.
    ASSERT_TRUE(XDamageQueryExtension(display, &damageEvent, &error));
    XTestFakeMotionEvent(display, -1, 1000, 740, 0);  // the real pointer far from every window
    hostWindow = std::make_unique<HostWindow>(display, kHostX, kHostY);
}

void EditorTest::TearDown() {
    // Also reached when SetUp failed to open the display; nothing else exists then.
    if (display == nullptr) return;
    // The key state lives in the server, so a test that stopped with Shift held would pass it on
    // to the next one.
    realShift(false);
    if (plugin) {
        // The order matters: the editor closes before its plug-in, the plug-in goes before the
        // window it was given, and the display closes last because the HostWindow destructor still
        // uses it.
        closeEditor();
        plugin->close();
        plugin.reset();
    }
    if (damage != 0) XDamageDestroy(display, damage);
    damage = 0;
    hostWindow.reset();
    XCloseDisplay(display);
    display = nullptr;
}

void EditorTest::load(const std::string& path) {
    std::string error;
    plugin = fennomar::host::Plugin::load(path, error);
    ASSERT_NE(plugin, nullptr) << path << ": " << error;
    plugin->start(44100.0f, 512);
}

void EditorTest::openEditor() {
    if (damage != 0) XDamageDestroy(display, damage);  // gone already when the window is
    damage = 0;
    paintCount = 0;
    ASSERT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow->window())), 1);
    // A failed assertion in a helper returns only from that helper; this wrapper makes
    // openEditor() stop as well.
    ASSERT_NO_FATAL_FAILURE(findEditor());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instrument().editorWindow), editor);
    // At the raw level the server reports each drawing as it happens. The other levels hold back
    // reports until the damage is subtracted, which nothing here does.
    damage = XDamageCreate(display, editor, XDamageReportRawRectangles);
    XSync(display, False);
}

void EditorTest::findEditor() {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, hostWindow->window(), &root, &parent, &children, &count));
    // Stays 0 unless there is exactly one child, so after a failure closeEditor() has nothing to
    // close. The list is freed before the assertion, which may return.
    editor = count == 1 ? children[0] : 0;
    if (children != nullptr) XFree(children);
    ASSERT_EQ(count, 1u) << "the editor is the host window's one child";
}

bool EditorTest::waitForFirstPaint() {
    // The window's mapping is reported as damage too: the first paint is seen in the owed
    // count, and every damage event up to it is passed over.
    if (!waitUntil([&] { return std::atomic_ref<int32_t>(instrument().fullRedraw).load() < 2; })) return false;
    // The count can drop before the drawing has reached the window. The barrier waits for the
    // editor to get back to its events, paints() then empties the queue, and the total is set to 1
    // whatever the mapping added.
    barrier();
    paints();
    paintCount = 1;
    return true;
}

void EditorTest::closeEditor() {
    // Makes a second close do nothing, so TearDown() can call this after a test has closed the
    // editor itself.
    if (editor == 0) return;
    // Destroyed while the window still exists, since the server frees a damage object together
    // with its window.
    XDamageDestroy(display, damage);
    damage = 0;
    plugin->dispatch(vst::effEditClose);
    editor = 0;
    XSync(display, False);
}

void EditorTest::pumpIdle() {
    if (idleCalls && plugin) plugin->dispatch(vst::effEditIdle);
    if (idleHook) idleHook();
}

int EditorTest::paints() {
    // The round trip brings in all that the server has sent so far before the queue is looked at.
    // Events other than damage are dropped here, so code that awaits a reply runs its own loop.
    XSync(display, False);
    while (XPending(display) != 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent + XDamageNotify) ++paintCount;
    }
    return paintCount;
}

bool EditorTest::waitUntil(const std::function<bool()>& done, int limitMs) {
    const int64_t start = nowMs();
    for (;;) {
        // The condition is tested after the idle calls and before the limit, so it runs at least
        // once, and one that came true during the last sleep still counts. It is called about
        // every millisecond and may have side effects, such as emptying the event queue.
        pumpIdle();
        if (done()) return true;
        if (nowMs() - start > limitMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool EditorTest::waitForPaints(int count) {
    return waitUntil([&] { return paints() >= count; });
}

bool EditorTest::repaint() {
    // Paints already reported are counted first, so an earlier one is not taken for the answer:
    // after 3 paints this waits for the 4th.
    const int target = paints() + 1;
    // Zero width and height reach to the window's far edges, and True asks for an Expose event.
    XClearArea(display, editor, 0, 0, 0, 0, True);
    return waitForPaints(target);
}

void EditorTest::sendDnd(Window source, const char* type, long l1, long l2, long l3, long l4) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = editor;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    // The XDND messages sent here all carry the source window first; the editor addresses its
    // replies to it.
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty mask the event goes to the client that created the window.
    XSendEvent(display, editor, False, NoEventMask, &event);
    XFlush(display);
}

bool EditorTest::dropAt(int x, int y, const std::string& uriList) {
    const Atom uri = XInternAtom(display, "text/uri-list", False);
    const Atom status = XInternAtom(display, "XdndStatus", False);
    const Atom finished = XInternAtom(display, "XdndFinished", False);
    const Atom selection = XInternAtom(display, "XdndSelection", False);
    // Never mapped: it only receives the replies and owns the selection.
    Window source =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XSetSelectionOwner(display, selection, source, CurrentTime);
    // The top byte is the protocol version, 5. The low bit is clear, so the offered types are in
    // the message itself.
    sendDnd(source, "XdndEnter", 5L << 24, static_cast<long>(uri), 0, 0);
    // Root coordinates, x in the high 16 bits and y in the low: with the host window at 200, 200,
    // a drop at 10, 20 is sent as 210 and 220. This takes the editor to sit at the host window's
    // origin.
    sendDnd(source, "XdndPosition", 0, ((hostWindow->x() + x) << 16) | (hostWindow->y() + y), CurrentTime,
            static_cast<long>(XInternAtom(display, "XdndActionCopy", False)));
    bool statusSeen = false, finishedSeen = false, accepted = false;
    // Has to serve selection requests as well as note replies, because the editor fetches the list
    // from this same thread's connection while dropAt() waits.
    auto answer = [&] {
        XSync(display, False);
        while (XPending(display) != 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                ++paintCount;
            } else if (event.type == ClientMessage && event.xclient.message_type == status) {
                statusSeen = true;
            } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
                finishedSeen = true;
                accepted = (event.xclient.data.l[1] & 1) != 0;
            } else if (event.type == SelectionRequest) {
                XSelectionRequestEvent& request = event.xselectionrequest;
                // The data is stored before the notification goes out, since that tells the
                // requestor it can read the property.
                XChangeProperty(display, request.requestor, request.property, uri, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uriList.data()),
                                static_cast<int>(uriList.size()));
                XEvent reply;
                std::memset(&reply, 0, sizeof reply);
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.property = request.property;
                reply.xselection.time = request.time;
                XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                XFlush(display);
            }
        }
    };
    const bool ok = waitUntil([&] {
        answer();
        return statusSeen;
    });
    EXPECT_TRUE(ok) << "no XdndStatus";
    // Sent whatever the status said; the result comes from XdndFinished alone and stays false if
    // that never arrives.
    sendDnd(source, "XdndDrop", 0, CurrentTime, 0, 0);
    EXPECT_TRUE(waitUntil([&] {
        answer();
        return finishedSeen;
    })) << "no XdndFinished";
    XDestroyWindow(display, source);
    XSync(display, False);
    return accepted;
}

void EditorTest::barrier() {
    const Atom status = XInternAtom(display, "XdndStatus", False);
    Window source =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    sendDnd(source, "XdndEnter", 5L << 24, static_cast<long>(XInternAtom(display, "text/uri-list", False)), 0, 0);
    sendDnd(source, "XdndPosition", 0, ((hostWindow->x() + 363) << 16) | (hostWindow->y() + 103), CurrentTime, 0);
    bool seen = false;
    const bool ok = waitUntil([&] {
        XSync(display, False);
        while (XPending(display) != 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Uses up the same queue as paints(), so the paints seen here must be added to the
            // total.
            if (event.type == damageEvent + XDamageNotify) ++paintCount;
            if (event.type == ClientMessage && event.xclient.message_type == status) seen = true;
        }
        return seen;
    });
    EXPECT_TRUE(ok) << "the editor handles no events";
    // Ends the drag without a drop, so nothing is loaded and the next drag starts with its own
    // XdndEnter.
    sendDnd(source, "XdndLeave", 0, 0, 0, 0);
    XDestroyWindow(display, source);
    XSync(display, False);
}

void EditorTest::sendPointer(int type, int x, int y, unsigned button, unsigned state) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    XButtonEvent& e = event.xbutton;  // motion events share the fields used here
    e.type = type;
    e.window = editor;
    e.root = DefaultRootWindow(display);
    e.time = time;
    e.x = x;
    e.y = y;
    e.x_root = hostWindow->x() + x;
    e.y_root = hostWindow->y() + y;
    e.state = state;
    e.same_screen = True;
    long mask = ButtonPressMask;
    if (type == MotionNotify) {
        // In a motion event this field lies where a button event has its button, so only one of
        // the two may be set.
        event.xmotion.is_hint = NotifyNormal;
        mask = PointerMotionMask;
    } else {
        e.button = button;
        if (type == ButtonRelease) mask = ButtonReleaseMask;
    }
    XSendEvent(display, editor, False, mask, &event);
    XFlush(display);
    barrier();
}

void EditorTest::press(int x, int y, unsigned button, unsigned state, int afterMs) {
    // The clock is synthetic and starts at 1000: a default press comes at 2000, its release at
    // 2010, and a press with afterMs 200 at 2210.
    time += static_cast<unsigned long>(afterMs);
    sendPointer(ButtonPress, x, y, button, state);
}

void EditorTest::move(int x, int y, unsigned state) {
    time += 10;
    sendPointer(MotionNotify, x, y, 0, state);
}

void EditorTest::release(int x, int y, unsigned button) {
    time += 10;
    // X reports the buttons held just before the event, so a release still shows its own button as
    // down.
    sendPointer(ButtonRelease, x, y, button, button == 1 ? Button1Mask : Button3Mask);
}

void EditorTest::realPress(int x, int y) {
    XTestFakeMotionEvent(display, -1, hostWindow->x() + x, hostWindow->y() + y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    // The server must have acted on the fake input before the barrier's messages are sent, or the
    // barrier could overtake it.
    XSync(display, False);
    barrier();
}

void EditorTest::realMove(int x, int y) {
    XTestFakeMotionEvent(display, -1, hostWindow->x() + x, hostWindow->y() + y, 0);
    XSync(display, False);
    barrier();
}

void EditorTest::realRelease() {
    XTestFakeButtonEvent(display, 1, False, 0);
    // Moved away only after the release, so the button comes up where the pointer was.
    XTestFakeMotionEvent(display, -1, 1000, 740, 0);
    XSync(display, False);
    // With no editor open, nothing would answer the barrier and it would fail at its time limit.
    if (editor != 0) barrier();
}

void EditorTest::realShift(bool down) {
    // No barrier follows, because TearDown() calls this even when no editor is open.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Shift_L), down ? True : False, 0);
    XSync(display, False);
}

Capture EditorTest::capture() {
    Capture c;
    XWindowAttributes attributes;
    // A window that cannot be read gives an empty capture of size 0 by 0.
    if (!XGetWindowAttributes(display, editor, &attributes)) return c;
    XImage* image = XGetImage(display, editor, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return c;
    c.width = attributes.width;
    c.height = attributes.height;
    c.pixels.resize(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    // Stored row by row from the top, so in a capture 100 wide the pixel at x 3, y 2 has index
    // 203. The mask keeps the 24 colour bits.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            c.pixels[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return c;
}

Holdings EditorTest::holdings() {
    Holdings h;
    h.threads = entriesOf("/proc/self/task");
    h.files = entriesOf("/proc/self/fd");
    int clients = 0;
    XResClient* list = nullptr;
    // Counts every client of the server, this fixture's own connection included, so the figure
    // means something only next to an earlier one.
    if (XResQueryClients(display, &clients, &list) != 0) h.clients = clients;
    if (list != nullptr) XFree(list);
    return h;
}

}  // namespace x11test
