/*
 * Runs the editor of a loaded plug-in inside a host window and records what it does with GDI.
 * load() redirects the plug-in's imports to counting wrappers, which update gdi and then call the
 * real functions. openEditor() puts countingProc in front of the editor's window procedure, so
 * completedPaints rises as paints finish. Tests call load() before openEditor(), then post input
 * or invalidate the window and pump this thread's messages until the expected paints are in.
 * SetUp() resets the counters for each test, while the host window is shared between tests.
 */
#include "editor_fixture.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace wintest {

GdiCounts gdi;
int completedPaints = 0;

namespace {

// A failed creation returns null and is left out, so the counts hold real objects only. Windows
// may reissue a deleted handle's value, and the map entry then simply takes the new kind.
void created(HGDIOBJ object, const char* kind) {
    if (object == nullptr) return;
    gdi.live[object] = kind;
    ++gdi.created[kind];
}

// A handle that created() never recorded, or that was already deleted, counts as foreign and
// leaves deleted unchanged.
bool forget(HGDIOBJ object) {
    auto it = gdi.live.find(object);
    if (it == gdi.live.end()) {
        ++gdi.foreignDeletes;
        return false;
    }
    gdi.live.erase(it);
    ++gdi.deleted;
    return true;
}

// The wrappers are called through the plug-in's import slots, so signature and calling convention
// must match the API exactly. Calls made by the test program itself use its own imports and are
// not counted.
HPEN WINAPI countedCreatePen(int style, int width, COLORREF colour) {
    HPEN pen = CreatePen(style, width, colour);
    created(pen, "pen");
    return pen;
}
HBRUSH WINAPI countedCreateSolidBrush(COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    created(brush, "brush");
    return brush;
}
HFONT WINAPI countedCreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                                DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                                DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    HFONT font = CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                             outPrecision, clipPrecision, quality, pitchAndFamily, face);
    created(font, "font");
    return font;
}
HBITMAP WINAPI countedCreateCompatibleBitmap(HDC dc, int width, int height) {
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    created(bitmap, "bitmap");
    return bitmap;
}
HDC WINAPI countedCreateCompatibleDC(HDC dc) {
    HDC memory = CreateCompatibleDC(dc);
    created(memory, "dc");
    return memory;
}
// The entry goes before the real delete, while the handle value still belongs to this object.
// Deletions are counted even if DeleteObject then fails.
BOOL WINAPI countedDeleteObject(HGDIOBJ object) {
    forget(object);
    return DeleteObject(object);
}
BOOL WINAPI countedDeleteDC(HDC dc) {
    forget(dc);
    return DeleteDC(dc);
}
BOOL WINAPI countedBitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    ++gdi.bitBlts;
    return BitBlt(target, x, y, width, height, source, sx, sy, rop);
}
ATOM WINAPI countedRegisterClassA(const WNDCLASSA* windowClass) {
    ++gdi.classRegistrations;
    return RegisterClassA(windowClass);
}

struct Replacement {
    const char* dll;
    const char* name;
    void* function;
};

// patchImports() succeeds only if the number of patched slots equals the size of this table, so
// adding a function that the plug-in does not import by name makes load() fail.
const Replacement kReplacements[] = {
    {"gdi32.dll", "CreatePen", reinterpret_cast<void*>(&countedCreatePen)},
    {"gdi32.dll", "CreateSolidBrush", reinterpret_cast<void*>(&countedCreateSolidBrush)},
    {"gdi32.dll", "CreateFontA", reinterpret_cast<void*>(&countedCreateFontA)},
    {"gdi32.dll", "CreateCompatibleBitmap", reinterpret_cast<void*>(&countedCreateCompatibleBitmap)},
    {"gdi32.dll", "CreateCompatibleDC", reinterpret_cast<void*>(&countedCreateCompatibleDC)},
    {"gdi32.dll", "DeleteObject", reinterpret_cast<void*>(&countedDeleteObject)},
    {"gdi32.dll", "DeleteDC", reinterpret_cast<void*>(&countedDeleteDC)},
    {"gdi32.dll", "BitBlt", reinterpret_cast<void*>(&countedBitBlt)},
    {"user32.dll", "RegisterClassA", reinterpret_cast<void*>(&countedRegisterClassA)},
};

// Holds one procedure, that of the editor opened last. It stays set after a close because messages
// sent during destruction still pass through countingProc.
WNDPROC editorProc = nullptr;

LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcA(editorProc, window, message, wParam, lParam);
    // Counted after the call returns, so a paint that has begun but not finished is not taken for
    // a completed one.
    if (message == WM_PAINT) ++completedPaints;
    return result;
}

// One host window for the whole run: destroying a top-level window costs Wine seconds.
HWND hostWindowOnce() {
    static HWND window = nullptr;
    // If the window has been destroyed, a new one is made. Registering the class again then fails,
    // but the class from the first time still serves.
    if (window == nullptr || !IsWindow(window)) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = "FennomarTestHost";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "FennomarTestHost", "host", WS_POPUP | WS_VISIBLE, 40, 40, 420, 160, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        UpdateWindow(window);
    }
    return window;
}

}  // namespace

bool patchImports(HMODULE module) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int patched = 0;
    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name != 0; ++import) {
        const char* dll = reinterpret_cast<const char*>(base + import->Name);
        // The loader overwrites FirstThunk with function addresses, so names are read from
        // OriginalFirstThunk. Both arrays run in parallel: entry n of one names the function in
        // slot n of the other.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Replacement& r : kReplacements) {
                if (_stricmp(dll, r.dll) != 0 || std::strcmp(reinterpret_cast<const char*>(byName->Name), r.name) != 0)
                    continue;
                DWORD protection = 0;
                // Import slots are usually read-only once the module is loaded, so the page is
                // made writable for the store and then given its old protection back.
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
                slots->u1.Function = reinterpret_cast<ULONGLONG>(r.function);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
                ++patched;
            }
        }
    }
    return patched == static_cast<int>(sizeof kReplacements / sizeof kReplacements[0]);
}

HMODULE moduleOf(vst::AEffect* effect) {
    HMODULE module = nullptr;
    // The dispatcher's address lies in the plug-in's code and so identifies its module. The
    // reference count is left alone, so this lookup does not keep the DLL loaded.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(effect->dispatcher), &module);
    return module;
}

void pumpMessages() {
    // Bounded: a paint that faults leaves the window invalid, and WM_PAINT then never ends.
    const DWORD start = GetTickCount();
    MSG message;
    // The unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 gives
    // 0x200, or 512 ms.
    while (GetTickCount() - start < 2000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool saveBmp(const Capture& capture, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = capture.width;
    // A negative height means rows run from the top down, the order captureWindow() stores them
    // in. At 32 bits per pixel the rows need no padding.
    info.biHeight = -capture.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    const DWORD bytes = static_cast<DWORD>(capture.pixels.size() * 4);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + bytes;
    bool ok = std::fwrite(&header, sizeof header, 1, file) == 1 && std::fwrite(&info, sizeof info, 1, file) == 1 &&
              std::fwrite(capture.pixels.data(), 1, bytes, file) == bytes;
    // fclose comes first so that the file is closed even after a failed write, and a failure to
    // flush is reported too.
    return std::fclose(file) == 0 && ok;
}

Capture captureWindow(HWND window, int width, int height) {
    Capture capture;
    capture.width = width;
    capture.height = height;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDC = GetDC(window);
    HBITMAP dib = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(windowDC);
    HGDIOBJ previous = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    // GDI may batch drawing calls, so the copy must be flushed before the bits are read directly.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    // The bits belong to the DIB and must be copied before it is deleted. If the DIB could not be
    // created, pixels stays empty.
    if (p != nullptr) capture.pixels.assign(p, p + static_cast<size_t>(width) * static_cast<size_t>(height));
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(dib);
    ReleaseDC(window, windowDC);
    return capture;
}

// The host window covers x 40 to 460 and y 40 to 200, well away from this point.
void parkCursor() { SetCursorPos(1000, 740); }

void EditorTest::SetUp() {
    gdi.reset();
    completedPaints = 0;
    parkCursor();
    hostWindow = hostWindowOnce();
    ASSERT_NE(hostWindow, nullptr);
}

void EditorTest::TearDown() {
    if (plugin) {
        // The editor closes while the plug-in's code is still loaded. A test that has closed it by
        // other means sets editor to null, which makes this call do nothing.
        closeEditor();
        plugin->close();
        plugin.reset();
    }
    pumpMessages();
    BYTE keys[256];
    GetKeyboardState(keys);
    // Releases Shift in this thread's key state, so that a test that stopped in mid-drag does not
    // pass it on to the next.
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

void EditorTest::load(const std::string& path) {
    std::string error;
    plugin = fennomar::host::Plugin::load(path, error);
    ASSERT_NE(plugin, nullptr) << path << ": " << error;
    // Patched before start(), so that calls made from there on are counted.
    ASSERT_TRUE(patchImports(moduleOf(plugin->effect())));
    plugin->start(44100.0f, 512);
}

void EditorTest::openEditor() {
    // Reset before the open, so that waitForPaints(1) means the first paint of this window. Paints
    // handled inside the dispatch itself would not be counted, as countingProc is installed
    // afterwards.
    completedPaints = 0;
    ASSERT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, hostWindow), 1);
    editor = static_cast<HWND>(instrument().editorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(GetParent(editor), hostWindow);
    editorProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countingProc)));
}

void EditorTest::closeEditor() {
    if (editor == nullptr) return;
    plugin->dispatch(vst::effEditClose);
    editor = nullptr;
    pumpMessages();
}

bool EditorTest::waitForPaints(int paints) {
    return pumpUntil([&] { return completedPaints >= paints; });
}

bool EditorTest::repaint() {
    // Taken before the invalidation: with 3 paints completed, it waits for the fourth.
    const int target = completedPaints + 1;
    InvalidateRect(editor, nullptr, FALSE);
    return waitForPaints(target);
}

void EditorTest::post(UINT message, WPARAM wParam, int x, int y) {
    // The casts to WORD keep the low 16 bits, so a negative coordinate survives: -5 travels as
    // 0xFFFB and reads back as -5 when taken as signed.
    PostMessageA(editor, message, wParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    pumpMessages();
}

}  // namespace wintest
