#include <cstdio>

#include "instrument/instrument.h"
#include "dsp/numeric.h"
#include "dsp/shared_field.h"

namespace fennomar {

namespace {

// Reciprocals of the parameters' source ranges, nearest single-precision values.
constexpr float kPercentScale = 0.01f;            // 1/100
constexpr float kAttackScale = 0.0055555557f;     // 1/180
constexpr float kSustainScale = 0.0050251256f;    // 1/199
constexpr float kHighPassScale = 0.00067114097f;  // 1/1490
constexpr float kLowPassScale = 0.000055555556f;  // 1/18000

}  // namespace

float paramText(const Instrument& instrument, int32_t index, char* text) {
    const ToneEngine* engine = instrument.engine;
    if (engine == nullptr || index < 0 || index >= kParamCount) return 0.0f;
    // Shared fields: writers and the audio thread change them while this runs on another
    // thread; each is read once, whole.
    const ProgramRecord& program = *readShared(engine->program);
    int32_t shown = 0;
    float value = 0.0f;
    switch (index) {
    case 0:
        shown = readShared(program.window);
        value = static_cast<float>(shown) * kPercentScale;
        break;
    case 1:
        shown = readShared(program.modulation);
        value = static_cast<float>(shown) * kPercentScale;
        break;
    case 2:
        shown = readShared(program.attack);
        value = static_cast<float>(shown + 80) * kAttackScale;
        break;
    case 3:
        shown = readShared(program.sustain);
        value = static_cast<float>(shown + 99) * kSustainScale;
        break;
    case 4: {
        const float frequency = readShared(engine->highPass.frequency);
        shown = truncToInt(frequency);
        value = (frequency - 10.0f) * kHighPassScale;
        break;
    }
    default: {
        const float frequency = readShared(engine->lowPass.frequency);
        shown = truncToInt(frequency);
        value = (frequency - 2000.0f) * kLowPassScale;
        break;
    }
    }
    if (text != nullptr) std::snprintf(text, kParamTextSize, "%d", static_cast<int>(shown));
    // Hosts take parameter values as 0..1. A source value outside its range (a byte beyond
    // it, a filter left at a record's NaN or infinite cutoff while the rate is 0) reads as
    // the nearer end, NaN as 0; every in-range value is returned as computed.
    if (!(value >= 0.0f)) return 0.0f;
    return value <= 1.0f ? value : 1.0f;
}

void paramTextAt(const Instrument& instrument, int32_t index, float value, char* text) {
    text[0] = 0;
    if (instrument.engine == nullptr || index < 0 || index >= kParamCount) return;
    const int32_t shown = shownParameter(*instrument.engine, static_cast<uint32_t>(index), value);
    std::snprintf(text, kParamTextSize, "%d", static_cast<int>(shown));
}

}  // namespace fennomar
