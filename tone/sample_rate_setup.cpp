// PLACEHOLDER: replaced by the tone-engine work.
#include "shell/instrument.h"
namespace fennomar {
void setupSampleRate(Instrument& instrument, float sampleRate) {
    if (instrument.engine) instrument.engine->sampleRate = sampleRate;
}
}  // namespace fennomar
