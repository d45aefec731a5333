// The library's own module handle and full path.
#include <atomic>
#include <cstring>
#include <mutex>

#include "plugin/plugin_core.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifdef _WIN32
// Recorded on every notification (thread notifications come on the threads of the host);
// the routine always reports success.
std::atomic<HINSTANCE> moduleInstance{nullptr};

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    moduleInstance.store(instance, std::memory_order_relaxed);
    return TRUE;
}
#endif

namespace fennomar {

namespace {

char modulePathBuffer[kPathLength];

}  // namespace

char* processModulePath() {
    static std::once_flag filled;
    std::call_once(filled, [] { fillModulePath(modulePathBuffer, kPathLength); });
    return modulePathBuffer;
}

void fillModulePath(char* buffer, int size) {
    if (size <= 0) return;
    buffer[0] = 0;
#ifdef _WIN32
    DWORD length = GetModuleFileNameA(moduleInstance.load(std::memory_order_relaxed), buffer, static_cast<DWORD>(size));
    if (length >= static_cast<DWORD>(size)) buffer[size - 1] = 0;
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&fillModulePath), &info) != 0 && info.dli_fname != nullptr) {
        std::strncpy(buffer, info.dli_fname, static_cast<size_t>(size) - 1);
        buffer[size - 1] = 0;
    }
#endif
}

}  // namespace fennomar
