// Small text and file helpers shared by the host library and the command-line tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fennomar::host {

// text with A-Z turned into a-z (no locale).
std::string lower(std::string text);

// A four-character code as text, most significant byte first; bytes outside 32..126 as '?'.
std::string fourChars(int32_t code);

// Reads the whole file at path into bytes. Fails with a message in error when it cannot be
// opened or read, or when it holds more than maxBytes (bytes then holds more than maxBytes).
bool readWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace fennomar::host
