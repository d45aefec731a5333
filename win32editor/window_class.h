// The editor window's class, registered once per module (library or program) and named after
// it, so that every library of ours in a process has its own class with its own procedure.
#pragma once

#include <windows.h>

#include <cstddef>

#include "win32editor/editor_window.h"

namespace fennomar {

// The module that holds this code: the library a host loaded, or a test program.
HMODULE editorModule();

// Writes the class name for the instrument called name into out (size characters).
void windowClassName(char* out, size_t size, const char* name, WindowClassNaming naming);

// Registers the class named name unless the module's views already use it; every call is
// matched by one releaseWindowClass, the last of which unregisters it.
void useWindowClass(const char* name);
void releaseWindowClass(const char* name);

}  // namespace fennomar
