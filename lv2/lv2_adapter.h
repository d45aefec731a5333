// The LV2 adapter's entry points, shared among its files: the descriptor's port and run calls
// and the state interface.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstdint>

namespace fennomar {

// The state keys and value types.
constexpr const char* kLv2BankKey = "urn:qel:fennomar#bank";
constexpr const char* kLv2ProgramKey = "urn:qel:fennomar#program";
// The control values that run last applied (seen), so that a restored instance applies the same
// pending port changes as the saved one would have: seven floats (parameters, then Program).
constexpr const char* kLv2PortsKey = "urn:qel:fennomar#ports";

void lv2ConnectPort(LV2_Handle handle, uint32_t port, void* data);
void lv2Run(LV2_Handle handle, uint32_t frames);

extern const LV2_State_Interface kLv2StateInterface;

}  // namespace fennomar
