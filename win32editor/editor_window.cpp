// The editor window: its creation in the host's window, the back buffer and the message routing.
#include "win32editor/editor_window.h"

#include "win32editor/window_class.h"
#include "layout/geometry.h"
#include "layout/layout.h"
#include "plugin/editor_hooks.h"
#include "plugin/editor_view.h"

namespace fennomar {

namespace {

void deleteBackBuffer(EditorView& view) {
    if (view.backDC != nullptr) DeleteDC(view.backDC);
    if (view.backBitmap != nullptr) DeleteObject(view.backBitmap);
    view.backDC = nullptr;
    view.backBitmap = nullptr;
}

// Destroys the window without letting its procedure reach the view any more.
void destroyWindow(EditorView& view) {
    if (view.window == nullptr) return;
    SetWindowLongPtrA(view.window, GWLP_USERDATA, 0);
    DestroyWindow(view.window);
    view.window = nullptr;
}

}  // namespace

void initEditorWindow(EditorView& view, PluginCore& core, WindowClassNaming naming) {
    view.core = &core;
    view.instrument = &core.instrument;
    view.naming = naming;
    editorViewSize(core, &view.width, &view.height);
}

bool openEditorWindow(EditorView& view, HWND parent) {
    // A host that opens twice without closing gets a fresh window, not a second one.
    if (view.window != nullptr) closeEditorWindow(view);
    Instrument& instrument = *view.instrument;
    if (view.className[0] == 0) {
        refreshControls(instrument);
        const char* name = instrument.nameTable != nullptr ? instrument.nameTable[kNameEntry] : "";
        windowClassName(view.className, sizeof view.className, name, view.naming);
        useWindowClass(view.className);
    }

    view.osVersion = OSVERSIONINFOEXA{};
    view.osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&view.osVersion));
#pragma GCC diagnostic pop

    const DWORD extendedStyle = view.osVersion.dwMajorVersion >= 6 ? WS_EX_COMPOSITED : 0;
    view.window = CreateWindowExA(extendedStyle, view.className, "Window",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, view.width,
                                  view.height, parent, nullptr, editorModule(), &view);
    if (view.window == nullptr) return false;
    instrument.editorWindow = view.window;

    HDC windowDC = GetDC(view.window);
    view.backBitmap = CreateCompatibleBitmap(windowDC, view.width, view.height);
    view.backDC = CreateCompatibleDC(nullptr);
    ReleaseDC(view.window, windowDC);
    SelectObject(view.backDC, view.backBitmap);
    SetBkMode(view.backDC, TRANSPARENT);

    instrument.fullRedraw = 2;
    return true;
}

void closeEditorWindow(EditorView& view) {
    endKnobEdit(view);
    deleteBackBuffer(view);
    // A second view of the same core (a host that makes a new one before it releases the old)
    // keeps its window as the one that repaints are asked of.
    Instrument& instrument = *view.instrument;
    if (instrument.editorWindow == view.window) instrument.editorWindow = nullptr;
    destroyWindow(view);
}

void releaseEditorWindow(EditorView& view) {
    destroyWindow(view);
    deleteBackBuffer(view);
    if (view.className[0] != 0) releaseWindowClass(view.className);
    view.className[0] = 0;
}

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        DragAcceptFiles(window, TRUE);
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    auto* view = reinterpret_cast<EditorView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (view == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: paintEditor(*view, window); return 0;
    case WM_KEYDOWN: return DefWindowProcA(window, message, wParam, lParam);
    case WM_LBUTTONDOWN: SetCapture(window); break;
    case WM_LBUTTONUP: ReleaseCapture(); break;
    case WM_CAPTURECHANGED: endKnobEdit(*view); break;  // a left drag whose release will not come here
    default: break;
    }
    if (handleMouse(*view, message, wParam, lParam)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

void invalidateEditor(Instrument& instrument) {
    if (instrument.editorWindow != nullptr) InvalidateRect(static_cast<HWND>(instrument.editorWindow), nullptr, FALSE);
}

}  // namespace fennomar
