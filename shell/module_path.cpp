// The library's own module handle and full path.
#include <cstring>

#include "shell/qel_vst.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifdef _WIN32
// Recorded on every notification; the routine always reports success.
HINSTANCE moduleInstance = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    moduleInstance = instance;
    return TRUE;
}
#endif

namespace fennomar {

char modulePathBuffer[kPathLength];

void fillModulePath(char* buffer, int size) {
    if (size <= 0) return;
    buffer[0] = 0;
#ifdef _WIN32
    DWORD length = GetModuleFileNameA(moduleInstance, buffer, static_cast<DWORD>(size));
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
