// The editor object, its window class and window, the back buffer and the message routing.
#include "editor/qel_gui.h"

#include <atomic>
#include <cstdio>

#include <new>

#include "layout/geometry.h"
#include "layout/layout.h"
#include "shell/editor_factory.h"
#include "shell/qel_vst.h"

// Manages the life of the editor window and hands its messages on. open() registers the window
// class the first time, creates the child window and builds the back buffer that paintEditor draws
// into. The window receives the qelGui pointer at creation and stores it as user data, where the
// window procedure finds it for later messages. close() undoes the window and buffer but keeps the
// class, which goes with the last user counted in editorUsers.
extern HINSTANCE moduleInstance;

namespace fennomar {

namespace {

// Editor objects alive plus editor windows open, process-wide. The window class is
// unregistered when the last of them is gone.
std::atomic<int32_t> editorUsers{0};

}  // namespace

// The object counts as one user and each open window as another. The size is fixed here from the
// scale at construction, and open() uses it for both window and bitmap. An empty className means
// that no class has been set up yet.
qelGui::qelGui(qelVst* effect, Instrument* inst) : vst::AEffGUIEditor(effect), instrument(inst), owner(effect) {
    ++editorUsers;
    className[0] = 0;
    osVersion = OSVERSIONINFOEXA{};
    pointer = PointerState{};
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(scaledCoordinate(inst->editorHeight, inst->editorScale));
    rect.right = static_cast<int16_t>(scaledCoordinate(inst->editorWidth, inst->editorScale));
}

qelGui::~qelGui() {
    // The effect's Instrument is already torn down here: only the editor's own copies are used.
    if (window != nullptr) {
        // Cleared first, so that messages sent during DestroyWindow get default handling instead
        // of reaching an editor that is being destroyed.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        window = nullptr;
        --editorUsers;
    }
    // The context goes before the bitmap, which is selected into it and could not be deleted until
    // then.
    if (backDC != nullptr) DeleteDC(backDC);
    if (backBitmap != nullptr) DeleteObject(backBitmap);
    backDC = nullptr;
    backBitmap = nullptr;
    // With one editor and its window open the count goes 2, 1, 0, and the class is removed only at
    // 0, after the window that used it.
    if (--editorUsers <= 0 && className[0] != 0) UnregisterClassA(className, moduleInstance);
}

bool qelGui::open(void* parent) {
    // A host that opens twice without closing gets a fresh window, not a second one.
    if (window != nullptr) close();
    AEffEditor::open(parent);
    const bool firstOpen = className[0] == 0;
    if (firstOpen) refreshControls(*instrument);

    osVersion = OSVERSIONINFOEXA{};
    // GetVersionExA needs the size filled in beforehand. If the call fails, the zeroed structure
    // leaves the major version at 0 and the window gets no extended style.
    osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&osVersion));
#pragma GCC diagnostic pop

    if (firstOpen) {
        const char* name = instrument->nameTable != nullptr ? instrument->nameTable[kNameEntry] : "";
        // The low 32 bits of the module's address keep apart the classes of different modules in
        // one process. Two editors of the same module and name build the same class name; the
        // second registration is refused and the existing class serves both.
        std::snprintf(className, sizeof className, "VST_%s_%X", name,
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(moduleInstance) & 0xFFFFFFFFu));
        WNDCLASSA windowClass{};
        windowClass.style = CS_DBLCLKS | CS_GLOBALCLASS;
        windowClass.lpfnWndProc = editorWindowProc;
        windowClass.cbClsExtra = 32;
        windowClass.cbWndExtra = 32;
        windowClass.hInstance = moduleInstance;
        windowClass.hIcon = nullptr;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszMenuName = nullptr;
        windowClass.lpszClassName = className;
        RegisterClassA(&windowClass);
    }

    const DWORD extendedStyle = osVersion.dwMajorVersion >= 6 ? WS_EX_COMPOSITED : 0;
    // The last argument reaches the window procedure in WM_CREATE, before this call returns.
    window =
        CreateWindowExA(extendedStyle, className, "Window", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        0, 0, rect.right, rect.bottom, static_cast<HWND>(parent), nullptr, moduleInstance, this);
    instrument->editorWindow = window;

    HDC windowDC = GetDC(window);
    // The bitmap is made from the window's context because one made from a new memory context
    // would be monochrome.
    backBitmap = CreateCompatibleBitmap(windowDC, rect.right, rect.bottom);
    backDC = CreateCompatibleDC(nullptr);
    ReleaseDC(window, windowDC);
    SelectObject(backDC, backBitmap);
    // Text is drawn without a filled box behind it.
    SetBkMode(backDC, TRANSPARENT);

    ++editorUsers;
    // The new bitmap holds no picture yet, and a partial paint would draw only the marked
    // controls.
    instrument->fullRedraw = 2;
    return true;
}

// Each handle is set to null once released, so a repeated call does nothing. The destructor does
// this work itself because this method reads the Instrument.
void qelGui::releaseWindow() {
    if (backDC != nullptr) {
        DeleteDC(backDC);
        backDC = nullptr;
    }
    if (backBitmap != nullptr) {
        DeleteObject(backBitmap);
        backBitmap = nullptr;
    }
    if (instrument->editorWindow != nullptr) {
        HWND handle = static_cast<HWND>(instrument->editorWindow);
        SetWindowLongPtrA(handle, GWLP_USERDATA, 0);
        DestroyWindow(handle);
        instrument->editorWindow = nullptr;
    }
}

void qelGui::close() {
    // Only a close that ends an open window counts; a repeated close changes nothing.
    const bool wasOpen = window != nullptr;
    releaseWindow();
    window = nullptr;
    if (wasOpen) --editorUsers;
    AEffEditor::close();
}

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        DragAcceptFiles(window, TRUE);
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    auto* editor = reinterpret_cast<qelGui*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages that arrive before WM_CREATE, or after the user data is cleared, find no editor and
    // get default handling.
    if (editor == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: paintEditor(*editor, window); return 0;
    case WM_KEYDOWN: return DefWindowProcA(window, message, wParam, lParam);
    // Capture keeps moves and the release coming while a drag leaves the window; the press itself
    // still goes on to handleMouse.
    case WM_LBUTTONDOWN: SetCapture(window); break;
    case WM_LBUTTONUP: ReleaseCapture(); break;
    default: break;
    }
    if (handleMouse(*editor, message, wParam, lParam)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// If the allocation fails, no editor is created and no exception is thrown.
void createEditor(qelVst& effect) { new (std::nothrow) qelGui(&effect, &effect.core.instrument); }

// Everything of this editor runs on the host's user-interface thread: nothing to stop.
void stopEditor(qelVst& /*effect*/) {}

// Only requests a WM_PAINT for later, without erasing the background first. With no window open it
// does nothing.
void invalidateEditor(Instrument& instrument) {
    if (instrument.editorWindow != nullptr) InvalidateRect(static_cast<HWND>(instrument.editorWindow), nullptr, FALSE);
}

}  // namespace fennomar
