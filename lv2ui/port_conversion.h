// Parameter values as the LV2 control ports carry them. The ports' units are the plug-in
// layer's to define; until it does, every parameter port carries the normalised value 0..1,
// and these two functions are the one place that changes when the units arrive.
#pragma once

#include <cstdint>

namespace fennomar {

// The port value of parameter index at normalised value.
inline float portValueOf(int32_t /*index*/, float normalised) { return normalised; }
// The normalised value of parameter index at port value.
inline float normalisedOf(int32_t /*index*/, float portValue) { return portValue; }

}  // namespace fennomar
