// The host's 16-bit strings: the instrument's texts are ASCII, copied character by character.
#pragma once

#include <cstddef>

#include <pluginterfaces/base/ftypes.h>

namespace fennomar::vst3 {

// Copies text into a string of capacity characters (the terminator included).
inline void copyText16(const char* text, Steinberg::char16* out, size_t capacity) {
    size_t i = 0;
    if (text != nullptr)
        for (; i + 1 < capacity && text[i] != 0; ++i)
            out[i] = static_cast<Steinberg::char16>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// Copies the ASCII characters of a 16-bit string into out (capacity bytes, terminated);
// anything else becomes '?'.
inline void copyText8(const Steinberg::char16* text, char* out, size_t capacity) {
    size_t i = 0;
    if (text != nullptr)
        for (; i + 1 < capacity && text[i] != 0; ++i) out[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    out[i] = 0;
}

}  // namespace fennomar::vst3
