// Loading a plug-in library by path, the same way on Linux (dlopen) and Windows (LoadLibrary),
// for every host of this folder.
#pragma once

#include <string>

namespace fennomar::host {

// The library at path, loaded with its symbols resolved now and kept local; null with the
// reason in error when it cannot be loaded.
void* openLibrary(const std::string& path, std::string& error);

// The address of an exported symbol of an open library, or null.
void* findSymbol(void* library, const char* name);

// Unloads a library that openLibrary returned; null is ignored.
void closeLibrary(void* library);

}  // namespace fennomar::host
