// PLACEHOLDER: replaced by the tone-engine work.
#include "shell/instrument.h"
namespace fennomar {
void applyProgram(Instrument& instrument, int32_t index) {
    if (index == instrument.currentProgram || instrument.engine == nullptr || index >= kBankSize) return;
    if (index >= 0) instrument.engine->program = &instrument.engine->bank[index];
}
}  // namespace fennomar
