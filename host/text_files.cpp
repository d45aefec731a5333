/*
 * Lowers ASCII text, spells integer codes as characters and loads files up to a size limit, with
 * read failures reported by a false return and a message.
 */
#include "host/text_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fennomar::host {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string fourChars(int32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Shifts 24, 16, 8 and 0 pick the bytes in turn: 0x41420043 becomes 'AB?C'.
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xFFu);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

bool readWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + got);
        // Checked after each piece of up to 65536 bytes, so an oversized file stops at most one
        // piece past the limit; exactly maxBytes still passes.
        if (bytes.size() > maxBytes) {
            std::fclose(file);
            error = "too large (more than " + std::to_string(maxBytes) + " bytes)";
            return false;
        }
        if (got < sizeof buffer) break;
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = std::string("cannot read: ") + std::strerror(readErrno);
        return false;
    }
    return true;
}

}  // namespace fennomar::host
