// The host's events and blocks, handed to the shared block driver.
#include "shell/qel_vst.h"

namespace fennomar {

int32_t qelVst::processEvents(vst::VstEvents* events) {
    if (core.suspended != 0) return 0;
    const int32_t n = events->numEvents;
    if (n <= 0) return 1;
    if (!reserveEvents(core, n)) return 1;
    // The interface declares two entries; the host's list runs on for n of them, so it is read
    // through a pointer to the first.
    const vst::VstEvent* const* list = &events->events[0];
    for (int32_t i = 0; i < n; ++i) {
        const vst::VstEvent* event = list[i];
        if (event == nullptr || event->type != vst::kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        queueMidi(core, midi->deltaFrames, static_cast<uint8_t>(midi->midiData[0]),
                  static_cast<uint8_t>(midi->midiData[1]), static_cast<uint8_t>(midi->midiData[2]));
    }
    return 1;
}

void qelVst::processReplacing(float** /*inputs*/, float** outputs, int32_t sampleFrames) {
    renderPlugin(core, outputs, core.instrument.numOutputs, sampleFrames);
}

}  // namespace fennomar
