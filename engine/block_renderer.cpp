// PLACEHOLDER: replaced by the voice-engine work.
#include "shell/instrument.h"
#include <cstring>
namespace fennomar {
int renderBlock(Instrument&, float* const* outputs, int32_t frames) {
    if (frames <= 0) return 0;
    std::memset(outputs[0], 0, sizeof(float) * frames);
    std::memset(outputs[1], 0, sizeof(float) * frames);
    return 0;
}
}  // namespace fennomar
