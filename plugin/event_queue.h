// Events held between the host's delivery and the block that renders them: MIDI messages,
// and the parameter values and program selections of formats that send them at frame offsets.
#pragma once

#include <cstdint>

namespace fennomar {

enum QueuedKind : uint8_t {
    kQueuedMidi = 0,       // status, data1, data2
    kQueuedParameter = 1,  // data1: parameter index; value: normalised value
    kQueuedProgram = 2,    // data1: program index
};

struct QueuedEvent {
    int32_t frameOffset;  // frame within the coming block
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t kind;  // QueuedKind
    float value;
};

struct MidiEventQueue {
    QueuedEvent* entries;  // owned
    int32_t count;
    int32_t capacity;
};

// Events a block may bring without the queue growing on the audio thread: the storage is
// prepared for them at construction (and again at resume, should that have failed).
constexpr int32_t kPreparedQueueCapacity = 8192;

// Allocates the initial storage (capacity kPreparedQueueCapacity; 0 when the allocation fails).
void initQueue(MidiEventQueue& queue);

// Grows the storage to at least kPreparedQueueCapacity entries, keeping the queued ones. Not
// on the audio thread.
void prepareQueue(MidiEventQueue& queue);
void releaseQueue(MidiEventQueue& queue);

// Makes room for count + extra entries: grows to count + extra + 32 when they do not fit.
// Returns false when the storage cannot grow; the queued entries stay.
bool reserveQueue(MidiEventQueue& queue, int32_t extra);

// Drops the first applied entries, keeping the rest in order.
void dropApplied(MidiEventQueue& queue, int32_t applied);

}  // namespace fennomar
