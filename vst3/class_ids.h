// The class identifiers of the component and the controller, derived from the VST 2.4 unique
// id and effect name the way hosts match a VST 3 plug-in to the VST 2.4 one it replaces.
#pragma once

#include <cstdint>

#include <pluginterfaces/base/funknown.h>

namespace fennomar::vst3 {

// The 32 hex digits: 'V','S' and 'T' (the component) or 'E' (its controller), the four bytes
// of uniqueId, then the first nine characters of effectName in lower case, zero-padded.
void replacementIdDigits(int32_t uniqueId, const char* effectName, bool controller, char digits[33]);

// Those digits read as the four 32-bit words of an identifier, laid out in the byte order the
// interface headers use on this platform (COM order on Windows, plain big-endian elsewhere).
void replacementClassId(int32_t uniqueId, const char* effectName, bool controller, Steinberg::TUID id);

}  // namespace fennomar::vst3
