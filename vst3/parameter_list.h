// The controller's parameters as the host sees them: the instrument's six (ids 0..5, the
// VST 2.4 indices), the program selection, and the hidden parameters that the MIDI mapping
// assigns to pitch bend and the controllers the instrument knows, on every channel. The
// processor turns the hidden ones back into MIDI messages.
#pragma once

#include <cstdint>

#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/vsttypes.h>

#include "program/program_record.h"
#include "tone/parameter_application.h"

namespace fennomar::vst3 {

constexpr int32_t kInstrumentParams = kParamCount;
constexpr Steinberg::Vst::ParamID kProgramParamId = 100;
constexpr int32_t kProgramSteps = kBankSize - 1;  // sixteen programs
constexpr Steinberg::Vst::ProgramListID kProgramListId = 1;

// Pitch bend, then the controllers: data entry, volume, pan, expression, the two program
// settings, the RPN numbers, all-sound-off and all-notes-off.
constexpr int32_t kMappedKinds = 11;
constexpr int16_t kMappedControllers[kMappedKinds] = {
    Steinberg::Vst::kPitchBend, 6, 7, 10, 11, 20, 21, 100, 101, 120, 123};
constexpr int32_t kMidiChannels = 16;
constexpr Steinberg::Vst::ParamID kFirstMidiParamId = 1000;
constexpr int32_t kParameterCount = kInstrumentParams + 1 + kMappedKinds * kMidiChannels;

// The id at a list position (0 .. kParameterCount - 1).
Steinberg::Vst::ParamID parameterIdAt(int32_t index);

// The hidden parameter of controller on channel; false for a controller the instrument does
// not take or a channel outside 0..15.
bool midiParamId(int16_t channel, Steinberg::Vst::CtrlNumber controller, Steinberg::Vst::ParamID& id);

// A hidden parameter's channel and kind (an index into kMappedControllers); false for any
// other id.
bool decodeMidiParam(Steinberg::Vst::ParamID id, int32_t& channel, int32_t& kind);

// The MIDI message of a hidden parameter at a normalised value: a control change of the
// nearest of 0..127 to value x 127, or a pitch bend of the nearest of 0..16383 to
// value x 16383 (0.5 is the centre, 8192).
void midiMessageFor(int32_t channel, int32_t kind, double value, uint8_t message[3]);

// The program of a program-selection value, as a list parameter of sixteen entries steps.
int32_t programForValue(double value);
double valueForProgram(int32_t program);

}  // namespace fennomar::vst3
