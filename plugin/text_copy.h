// Copies a text for the host: at most maxChars characters, stopping at the terminator,
// and always terminated. Nothing is written beyond the terminator.
#pragma once

#include <cstddef>

namespace fennomar {

inline void copyText(char* destination, const char* source, int maxChars) {
    int i = 0;
    if (source != nullptr)
        for (; i < maxChars && source[i] != 0; ++i) destination[i] = source[i];
    destination[i] = 0;
}

}  // namespace fennomar
