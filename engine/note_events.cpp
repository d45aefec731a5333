// PLACEHOLDER: replaced by the voice-engine work.
#include "shell/instrument.h"
namespace fennomar {
int handleMidi(Instrument&, int16_t, int16_t, int16_t) { return 0; }
}  // namespace fennomar
