// A host window with the plug-in's editor open in it, for tests that run under Wine on a
// real display. The plug-in is loaded through its entry point; its GDI and class calls are
// counted by rewriting the DLL's import table, so the product carries no test hook.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/vst_host.h"
#include "shell/qel_vst.h"
#include "tests/editor_cases.h"

namespace wintest {

using namespace editortest;

// What the plug-in created and deleted through the counted calls.
struct GdiCounts {
    std::map<HGDIOBJ, std::string> live;  // created and not yet deleted, by kind
    std::map<std::string, int> created;   // per kind: "pen", "brush", "font", "bitmap", "dc"
    int deleted = 0;
    int foreignDeletes = 0;  // deletions of objects the plug-in did not create
    int bitBlts = 0;
    int classRegistrations = 0;
    void reset() { *this = GdiCounts{}; }
};
extern GdiCounts gdi;

// Rewrites the import entries of module for the counted calls; false when one is missing.
bool patchImports(HMODULE module);

// The module that holds the effect's code.
HMODULE moduleOf(vst::AEffect* effect);

// Dispatches the waiting messages of this thread, paints included, for at most 2 s.
void pumpMessages();
// Pumps until done() holds or limitMs have passed; answers done().
template <class Done>
bool pumpUntil(Done done, DWORD limitMs = 5000) {
    const DWORD start = GetTickCount();
    for (;;) {
        pumpMessages();
        if (done()) return true;
        if (GetTickCount() - start > limitMs) return false;
        Sleep(1);
    }
}

// The window's pixels, captured through its device context into a DIB.
Capture captureWindow(HWND window, int width, int height);
bool saveBmp(const Capture& capture, const std::string& path);

// Screen cursor far from the windows, so that the real pointer sends no moves.
void parkCursor();

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the plug-in from path, patches its imports and starts it.
    void load(const std::string& path);
    // effEditOpen into the host window; finds the editor's window and counts its paints.
    void openEditor();
    void closeEditor();
    // Waits (with a time limit) until paints have completed since the editor was opened.
    bool waitForPaints(int paints);
    // Invalidates the editor and waits for the next completed paint.
    bool repaint();

    void post(UINT message, WPARAM wParam, int x, int y);
    void press(int x, int y) { post(WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
    void move(int x, int y) { post(WM_MOUSEMOVE, MK_LBUTTON, x, y); }
    void release(int x, int y) { post(WM_LBUTTONUP, 0, x, y); }
    // The same for the shared scenarios; a move after the release still says the left button is down.
    Pointer pointer() {
        auto drag = [this](int x, int y) { move(x, y); };
        return {[this](int x, int y) { press(x, y); }, drag, [this](int x, int y) { release(x, y); }, drag};
    }
    float readParameter(int32_t index) { return readFresh(*plugin, index); }

    fennomar::qelVst& object() { return effectObject(plugin->effect()); }
    fennomar::Instrument& instrument() { return object().core.instrument; }

    std::unique_ptr<fennomar::host::Plugin> plugin;
    HWND hostWindow = nullptr;
    HWND editor = nullptr;
};

extern int completedPaints;  // WM_PAINTs of the editor window whose handler returned

}  // namespace wintest
