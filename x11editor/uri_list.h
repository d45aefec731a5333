// The first local file of a text/uri-list (RFC 2483) as dropped by a file manager.
#pragma once

#include <cstddef>
#include <string>

namespace fennomar {

// The path of the first file: URI in the list, percent-decoded; comment lines (#) are
// skipped, a host name before the path is dropped. Empty when the list names no file.
std::string firstFilePath(const char* list, size_t length);

}  // namespace fennomar
