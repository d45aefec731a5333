// PLACEHOLDER: replaced by the voice-engine work.
#include "tone/biquad.h"
#include "tone/level_delay.h"
#include "tone/scanner.h"
namespace fennomar {
void process(Biquad&, float*, int32_t) {}
void process(LevelDelay&, float*, int32_t) {}
void process(Scanner&, float*, int32_t) {}
}  // namespace fennomar
