// The LV2 ports of the instrument, in the order of its description: the event input, the two
// outputs, the six parameters and the program.
#pragma once

#include <cstdint>

namespace fennomar {

constexpr uint32_t kLv2MidiIn = 0;
constexpr uint32_t kLv2OutLeft = 1;
constexpr uint32_t kLv2OutRight = 2;
constexpr uint32_t kLv2FirstParam = 3;  // parameters 0..5 at ports 3..8
constexpr uint32_t kLv2Program = 9;
constexpr uint32_t kLv2PortCount = 10;

constexpr const char* kLv2Uri = "urn:qel:fennomar";
constexpr const char* kLv2UiUri = "urn:qel:fennomar#ui";

}  // namespace fennomar
