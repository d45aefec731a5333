#include "instrument/instrument.h"

namespace fennomar {

// Effect name, vendor, product, then name and label of each parameter.
const char* const kStringTable[] = {
    kEffectName, "qel",     "Fennomar", "Window", "[%]",  "Modulation", "[%]",  "Atack",
    "[%]",       "Sustain", "[%]",      "HPF",    "[Hz]", "LPF",        "[Hz]",
};

static_assert(sizeof kStringTable / sizeof kStringTable[0] == 3 + 2 * kParamCount, "one name and label per parameter");

}  // namespace fennomar
