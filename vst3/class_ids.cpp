/*
 * Packs a 32-bit id and a name into sixteen bytes, prints them as hex text, then reads that text
 * back into four words that the SDK macro arranges as a TUID.
 */
#include "vst3/class_ids.h"

#include <cstdio>

namespace fennomar::vst3 {

void replacementIdDigits(int32_t uniqueId, const char* effectName, bool controller, char digits[33]) {
    char bytes[16];
    bytes[0] = 'V';
    bytes[1] = 'S';
    bytes[2] = controller ? 'E' : 'T';
    const auto id = static_cast<uint32_t>(uniqueId);
    // Highest byte first: 0x41424344 fills digits 6 to 13 with 41424344.
    for (int i = 0; i < 4; ++i) bytes[3 + i] = static_cast<char>(id >> (24 - 8 * i));
    bool ended = effectName == nullptr;
    for (int i = 0; i < 9; ++i) {
        char c = ended ? 0 : effectName[i];
        // Stops reading at the terminator, so a short name is not overrun.
        if (c == 0) ended = true;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        bytes[7 + i] = c;
    }
    // The uint8_t cast keeps a byte of 0x80 or more from being sign-extended and cut to FF.
    for (int i = 0; i < 16; ++i) std::snprintf(digits + 2 * i, 3, "%02X", static_cast<unsigned>(uint8_t(bytes[i])));
    digits[32] = 0;
}

void replacementClassId(int32_t uniqueId, const char* effectName, bool controller, Steinberg::TUID id) {
    char digits[33];
    replacementIdDigits(uniqueId, effectName, controller, digits);
    uint32_t words[4] = {};
    for (int i = 0; i < 32; ++i) {
        const char c = digits[i];
        const uint32_t nibble = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'A' + 10);
        words[i / 8] = (words[i / 8] << 4) | nibble;
    }
    const Steinberg::TUID laidOut = INLINE_UID(words[0], words[1], words[2], words[3]);
    for (int i = 0; i < 16; ++i) id[i] = laidOut[i];
}

}  // namespace fennomar::vst3
