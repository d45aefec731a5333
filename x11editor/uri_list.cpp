/*
 * Scans the dropped list entry by entry and returns the first one that survives as an absolute
 * local path. An entry that fails a test is passed over and the scan goes on, so bad lines don't
 * end it. Percent escapes are decoded after the host part is cut off, so an encoded slash can't
 * move that cut.
 */
#include "x11editor/uri_list.h"

#include <strings.h>

#include <cstring>

namespace fennomar {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the percent sign: %2F gives 2 * 16 + 15 = 47, a
        // slash. A cut-off or malformed one stays as literal text.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string firstFilePath(const char* list, size_t length) {
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && list[end] != '\n' && list[end] != '\r' && list[end] != 0) ++end;
        const std::string entry(list + start, end - start);
        start = end + 1;
        // CR LF line ends produce an empty entry between the two characters, which is dropped
        // here.
        if (entry.empty() || entry[0] == '#') continue;
        if (entry.size() < 5 || strncasecmp(entry.c_str(), "file:", 5) != 0) continue;
        std::string rest = entry.substr(5);
        if (rest.rfind("//", 0) == 0) {  // file://host/path: the authority goes
            const size_t slash = rest.find('/', 2);
            if (slash == std::string::npos) continue;
            rest = rest.substr(slash);
        }
        std::string path = decoded(rest);
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) continue;
        return path;
    }
    return std::string();
}

}  // namespace fennomar
