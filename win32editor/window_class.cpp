// Registration of the editor window's class, counted per class name within this module.
#include "win32editor/window_class.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace fennomar {

namespace {

// Hosts open editors on their user-interface thread; the lock covers hosts with more than one.
std::mutex classLock;

// A module registers one class per naming: two entries are enough.
struct ClassUse {
    char name[100];
    // Zero marks a free entry, whatever name still holds.
    int32_t users;
};
ClassUse classUses[2] = {};

// The caller holds classLock. Entries without users are skipped because a released entry keeps its
// old name.
ClassUse* findUse(const char* name) {
    for (ClassUse& use : classUses)
        if (use.users > 0 && std::strcmp(use.name, name) == 0) return &use;
    return nullptr;
}

}  // namespace

// Looks the module up by the address of a function inside it, since a null module name would give
// the host's executable. The reference count stays unchanged, so callers have nothing to free.
HMODULE editorModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&editorWindowProc), &module);
    return module;
}

// For the name Foo and a module at 0x7FF612340000, the effect naming keeps the low 32 bits and
// gives VST_Foo_12340000, while the other gives View_Foo_7FF612340000.
void windowClassName(char* out, size_t size, const char* name, WindowClassNaming naming) {
    const auto handle = reinterpret_cast<uintptr_t>(editorModule());
    if (naming == WindowClassNaming::effect)
        std::snprintf(out, size, "VST_%s_%X", name, static_cast<unsigned>(handle & 0xFFFFFFFFu));
    else
        std::snprintf(out, size, "View_%s_%llX", name, static_cast<unsigned long long>(handle));
}

void useWindowClass(const char* name) {
    std::lock_guard<std::mutex> lock(classLock);
    if (ClassUse* use = findUse(name)) {
        ++use->users;
        return;
    }
    WNDCLASSA windowClass{};
    // CS_DBLCLKS is what makes Windows send double-click messages to the window.
    windowClass.style = CS_DBLCLKS | CS_GLOBALCLASS;
    windowClass.lpfnWndProc = editorWindowProc;
    windowClass.cbClsExtra = 32;
    windowClass.cbWndExtra = 32;
    windowClass.hInstance = editorModule();
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
    for (ClassUse& use : classUses)
        if (use.users == 0) {
            std::snprintf(use.name, sizeof use.name, "%s", name);
            use.users = 1;
            return;
        }
}

void releaseWindowClass(const char* name) {
    std::lock_guard<std::mutex> lock(classLock);
    ClassUse* use = findUse(name);
    if (use == nullptr) return;
    // Windows refuses to unregister a class that still has windows, so a view must destroy its
    // window before the last release. The module must be the one given at registration.
    if (--use->users == 0) UnregisterClassA(name, editorModule());
}

}  // namespace fennomar
