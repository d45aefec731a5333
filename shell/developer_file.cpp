// PLACEHOLDER: replaced by the editor work.
#include "shell/instrument.h"
namespace fennomar {
void loadDeveloperFile(Instrument*, int32_t, uint32_t) {}
}  // namespace fennomar
