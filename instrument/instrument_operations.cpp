// The instrument's engine operations: each hands the engine the part of the instrument it
// uses (the engine itself, channel 1's state, the rate).
#include <cstring>

#include "engine/block_renderer.h"
#include "engine/note_events.h"
#include "instrument/instrument.h"
#include "tone/parameter_application.h"
#include "tone/program_application.h"
#include "tone/sample_rate_setup.h"

namespace fennomar {

void setupSampleRate(Instrument& instrument, float sampleRate) {
    if (instrument.engine == nullptr) return;
    setupSampleRate(*instrument.engine, sampleRate);
    applyProgram(instrument, -1);
}

void applyProgram(Instrument& instrument, int32_t index) {
    if (instrument.engine == nullptr || index == instrument.currentProgram) return;
    applyProgram(*instrument.engine, index);
}

void applyParameter(Instrument& instrument, uint32_t index, float value) {
    if (instrument.engine != nullptr) applyParameter(*instrument.engine, index, value);
}

int handleMidi(Instrument& instrument, int16_t kind, int16_t value1, int16_t value2) {
    if (instrument.engine == nullptr) return 0;
    return handleMidi(*instrument.engine, instrument.channels[0], instrument.sampleRate, kind, value1, value2);
}

int renderBlock(Instrument& instrument, float* const* outputs, int32_t frames) {
    if (frames <= 0) return 0;
    if (instrument.engine == nullptr) {
        std::memset(outputs[0], 0, static_cast<size_t>(frames) * sizeof(float));
        std::memset(outputs[1], 0, static_cast<size_t>(frames) * sizeof(float));
        return 0;
    }
    return renderBlock(*instrument.engine, instrument.channels[0], outputs, frames);
}

}  // namespace fennomar
