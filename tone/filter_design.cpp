// PLACEHOLDER: replaced by the tone-engine work.
#include "tone/biquad.h"
#include <cstring>
namespace fennomar {
void initBiquad(Biquad& f) { std::memset(&f, 0, sizeof f); f.mix = 1.0f; f.q = 1.0f; }
void design(Biquad&, float) {}
}  // namespace fennomar
