/*
 * Converts between list positions, parameter ids, MIDI messages and program numbers, without
 * state. The hidden ids form a grid with one row of kMappedKinds per channel: midiParamId builds
 * an id, decodeMidiParam takes it apart, and midiMessageFor expects the channel and kind so
 * obtained.
 */
#include "vst3/parameter_list.h"

namespace fennomar::vst3 {

namespace {

int32_t nearestStep(double value, int32_t top) {
    // The negated test sends NaN to 0 along with negative values.
    if (!(value > 0.0)) return 0;
    if (value >= 1.0) return top;
    return static_cast<int32_t>(value * top + 0.5);
}

}  // namespace

Steinberg::Vst::ParamID parameterIdAt(int32_t index) {
    if (index < kInstrumentParams) return static_cast<Steinberg::Vst::ParamID>(index);
    if (index == kInstrumentParams) return kProgramParamId;
    // The first hidden parameter follows the program selection, hence the extra 1.
    return kFirstMidiParamId + static_cast<Steinberg::Vst::ParamID>(index - kInstrumentParams - 1);
}

bool midiParamId(int16_t channel, Steinberg::Vst::CtrlNumber controller, Steinberg::Vst::ParamID& id) {
    if (channel < 0 || channel >= kMidiChannels) return false;
    for (int32_t kind = 0; kind < kMappedKinds; ++kind) {
        if (kMappedControllers[kind] != controller) continue;
        // Channel 2 with kind 3 gives 1000 + 2 * 11 + 3 = 1025; decoding splits the 25 back into 2
        // and 3.
        id = kFirstMidiParamId + static_cast<Steinberg::Vst::ParamID>(channel * kMappedKinds + kind);
        return true;
    }
    return false;
}

bool decodeMidiParam(Steinberg::Vst::ParamID id, int32_t& channel, int32_t& kind) {
    if (id < kFirstMidiParamId || id >= kFirstMidiParamId + kMappedKinds * kMidiChannels) return false;
    const auto offset = static_cast<int32_t>(id - kFirstMidiParamId);
    channel = offset / kMappedKinds;
    kind = offset % kMappedKinds;
    return true;
}

void midiMessageFor(int32_t channel, int32_t kind, double value, uint8_t message[3]) {
    const auto status = static_cast<uint8_t>(channel & 0x0F);
    if (kMappedControllers[kind] == Steinberg::Vst::kPitchBend) {
        const int32_t bend = nearestStep(value, 16383);
        message[0] = static_cast<uint8_t>(0xE0 | status);
        // The low seven bits go first: the centre, 8192, is sent as 0 and 64.
        message[1] = static_cast<uint8_t>(bend & 0x7F);
        message[2] = static_cast<uint8_t>(bend >> 7);
        return;
    }
    message[0] = static_cast<uint8_t>(0xB0 | status);
    message[1] = static_cast<uint8_t>(kMappedControllers[kind]);
    message[2] = static_cast<uint8_t>(nearestStep(value, 127));
}

int32_t programForValue(double value) {
    // A list of sixteen entries: each owns a sixteenth of the range, as hosts step it.
    if (!(value > 0.0)) return 0;
    // 0.5 * 16 gives program 8, while 1.0 gives 16 and is clamped to 15 below.
    const auto program = static_cast<int32_t>(value * (kProgramSteps + 1));
    return program > kProgramSteps ? kProgramSteps : program;
}

// Divides by 15, not 16, so the last program lands on 1.0. Program 8 gives 0.533, which
// programForValue turns into 8.53 and truncates back to 8.
double valueForProgram(int32_t program) { return static_cast<double>(program) / kProgramSteps; }

}  // namespace fennomar::vst3
