// One block's input from the host: note events and parameter changes at their frame offsets,
// merged in frame order into the shared layer's event queue.
#pragma once

#include <cstdint>

#include "plugin/plugin_core.h"
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace fennomar::vst3 {

// One input in the order it is applied: by frame, then program selections before parameter
// values before MIDI messages, then in the host's order.
struct PendingInput {
    uint32_t order;  // rank << 24 | arrival
    QueuedEvent event;
};

// Storage for one block's inputs, allocated once, outside the audio thread. A block with
// more inputs than the capacity keeps the first ones in the host's order.
struct InputScratch {
    PendingInput* entries;  // owned
    int32_t capacity;
};

void initScratch(InputScratch& scratch);
void releaseScratch(InputScratch& scratch);

// Note events become the MIDI messages the VST 2.4 form receives: note on and off on their
// channel with the velocity v in 0..1 as the nearest of 0..127 to v x 127, except that a note
// on whose v is above 0 is sent with at least 1 (0 would be a note off); a note off keeps its
// velocity the same way. Parameter changes: the six parameters as values, the program
// selection as a program, the hidden MIDI parameters as their controller or pitch-bend
// messages. Audio thread: allocates nothing.
void takeBlockInput(PluginCore& core, InputScratch& scratch, Steinberg::Vst::IParameterChanges* changes,
                    Steinberg::Vst::IEventList* events);

// The MIDI velocity of a note event's velocity (see above).
uint8_t noteVelocity(float velocity, bool noteOn);

}  // namespace fennomar::vst3
