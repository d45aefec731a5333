// PLACEHOLDER: replaced by the tone-engine work.
#include "shell/instrument.h"
namespace fennomar {
void applyParameter(Instrument&, uint32_t, float) {}
}  // namespace fennomar
