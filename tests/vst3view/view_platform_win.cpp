// The Windows host window: a top-level window of its own, the message loop, GDI captures and
// posted mouse messages.
#ifdef _WIN32
#include <windows.h>

#include "view_platform.h"

namespace vst3viewtest {
namespace {

// All instances share one parent that outlives them, so an editor must be removed before the next
// test attaches its own, or child() could find the old window.
class WinHostWindow : public HostWindow {
public:
    // One parent for the whole program: destroying a top-level window costs Wine seconds.
    WinHostWindow() {
        // Made once, on first construction; if that fails, the null stays for later instances too
        // and valid() answers false.
        static HWND shared = makeParent();
        window_ = shared;
        // The real cursor stays far away: moving over the window would add moves.
        SetCursorPos(1000, 740);
    }
    bool valid() const { return window_ != nullptr; }

    static HWND makeParent() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = "FennomarVst3TestHost";
        RegisterClassA(&windowClass);
        // The parent has to be visible, since children of a hidden window are not painted and
        // captures depend on the paint.
        return CreateWindowExA(0, "FennomarVst3TestHost", "VST 3 host", WS_POPUP | WS_VISIBLE, 60, 60, 420, 160,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    void* parent() override { return window_; }
    Steinberg::FIDString platformType() override { return Steinberg::kPlatformTypeHWND; }
    uintptr_t child() override { return reinterpret_cast<uintptr_t>(GetWindow(window_, GW_CHILD)); }
    bool childExists(uintptr_t window) override { return IsWindow(reinterpret_cast<HWND>(window)) != FALSE; }
    // A client rectangle starts at (0, 0), so its right and bottom are the size.
    void childSize(uintptr_t window, int& width, int& height) override {
        RECT client{};
        GetClientRect(reinterpret_cast<HWND>(window), &client);
        width = client.right;
        height = client.bottom;
    }

    // Drains the queue before asking done(), and asks it before checking the limit, so even a
    // limit of 0 handles pending messages and tests the condition once.
    bool pumpUntil(const std::function<bool()>& done, int limitMs) override {
        const DWORD start = GetTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (done()) return true;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            if (GetTickCount() - start > static_cast<DWORD>(limitMs)) return false;
            Sleep(1);
        }
    }

    Capture capture(uintptr_t window) override {
        Capture c;
        HWND hwnd = reinterpret_cast<HWND>(window);
        // A window that is gone gives a default capture with no pixels copied.
        if (!IsWindow(hwnd)) return c;
        c.width = editortest::kEditorWidth;
        c.height = editortest::kEditorHeight;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = c.width;
        // A negative height stores the top row first, so pixel (x, y) is at y * width + x; at 32
        // bits the rows have no padding.
        info.bmiHeader.biHeight = -c.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC source = GetDC(hwnd);
        HDC memory = CreateCompatibleDC(source);
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, c.width, c.height, source, 0, 0, SRCCOPY);
        const auto* pixels = static_cast<const uint32_t*>(bits);
        c.pixels.assign(pixels, pixels + static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        // The top byte carries no colour in this format, so it is cleared to let pixels compare
        // equal to plain RGB values.
        for (uint32_t& p : c.pixels) p &= 0x00FFFFFF;
        // The bitmap must leave the device context before it can be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(hwnd, source);
        return c;
    }

    // The messages are only posted, so nothing happens until pumpUntil() runs. From x = 50 with dx
    // = 10 the moves go to 55 and 60; a dx of 0 makes a click.
    void drag(uintptr_t window, int x, int y, int dx) override {
        HWND hwnd = reinterpret_cast<HWND>(window);
        const auto at = [](int px, int py) { return MAKELPARAM(static_cast<WORD>(px), static_cast<WORD>(py)); };
        PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
        PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(x + dx / 2, y));
        PostMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at(x + dx, y));
        PostMessageA(hwnd, WM_LBUTTONUP, 0, at(x + dx, y));
    }

private:
    HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<HostWindow> makeHostWindow(std::string& why) {
    auto host = std::make_unique<WinHostWindow>();
    if (!host->valid()) {
        why = "no window could be made";
        return nullptr;
    }
    return host;
}

}  // namespace vst3viewtest
#endif
