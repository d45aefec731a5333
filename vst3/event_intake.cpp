/*
 * Gathers one block's parameter changes and note events into the caller's scratch array, sorts
 * them, and replays them into the core's queue. takeBlockInput drives it: a Collector on the stack
 * counts entries while first collectChanges and then collectEvents append, so one arrival
 * numbering runs through both sources. Notes and the hidden MIDI parameters share a rank, so at
 * equal frames a controller sent as a parameter change goes ahead of a note. initScratch has to
 * run before the first block.
 */
#include "vst3/event_intake.h"

#include <algorithm>
#include <new>

#include "vst3/parameter_list.h"

namespace fennomar::vst3 {

namespace {

using namespace Steinberg;

enum Rank : uint32_t { kProgramRank = 0, kParameterRank = 1, kMidiRank = 2 };

struct Collector {
    InputScratch& scratch;
    int32_t count;

    void add(int32_t frame, Rank rank, const QueuedEvent& event) {
        // A failed allocation ends here too: capacity is then 0, so no input reaches the null
        // entries pointer.
        if (count >= scratch.capacity) return;
        PendingInput& entry = scratch.entries[count];
        // The rank sits above 24 bits of arrival number, so one integer comparison settles rank
        // first and arrival second. A parameter value arriving third gets 0x01000002.
        entry.order = (static_cast<uint32_t>(rank) << 24) | static_cast<uint32_t>(count);
        entry.event = event;
        entry.event.frameOffset = frame;
        ++count;
    }
};

QueuedEvent midiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
    return QueuedEvent{0, status, data1, data2, kQueuedMidi, 0.0f};
}

void collectChanges(Collector& out, Vst::IParameterChanges* changes) {
    if (changes == nullptr) return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        Vst::IParamValueQueue* queue = changes->getParameterData(q);
        if (queue == nullptr) continue;
        const Vst::ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        for (int32 p = 0; p < points; ++p) {
            int32 frame = 0;
            Vst::ParamValue value = 0.0;
            // Only the failing point is skipped; later points of the same queue are still read.
            if (queue->getPoint(p, frame, value) != kResultOk) continue;
            int32_t channel = 0;
            int32_t kind = 0;
            if (id < static_cast<Vst::ParamID>(kInstrumentParams)) {
                out.add(frame, kParameterRank,
                        QueuedEvent{0, 0, static_cast<uint8_t>(id), 0, kQueuedParameter, static_cast<float>(value)});
            } else if (id == kProgramParamId) {
                out.add(frame, kProgramRank,
                        QueuedEvent{0, 0, static_cast<uint8_t>(programForValue(value)), 0, kQueuedProgram, 0.0f});
            } else if (decodeMidiParam(id, channel, kind)) {
                uint8_t message[3];
                midiMessageFor(channel, kind, value, message);
                out.add(frame, kMidiRank, midiEvent(message[0], message[1], message[2]));
            }
        }
    }
}

void collectEvents(Collector& out, Vst::IEventList* events) {
    if (events == nullptr) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::Event event{};
        if (events->getEvent(i, event) != kResultOk) continue;
        if (event.type == Vst::Event::kNoteOnEvent) {
            const Vst::NoteOnEvent& note = event.noteOn;
            // A MIDI data byte has seven bits, so a pitch outside 0..127 has no message and the
            // note is left out.
            if (note.pitch < 0 || note.pitch > 127) continue;
            out.add(event.sampleOffset, kMidiRank,
                    midiEvent(static_cast<uint8_t>(0x90 | (note.channel & 0x0F)), static_cast<uint8_t>(note.pitch),
                              noteVelocity(note.velocity, true)));
        } else if (event.type == Vst::Event::kNoteOffEvent) {
            const Vst::NoteOffEvent& note = event.noteOff;
            if (note.pitch < 0 || note.pitch > 127) continue;
            out.add(event.sampleOffset, kMidiRank,
                    midiEvent(static_cast<uint8_t>(0x80 | (note.channel & 0x0F)), static_cast<uint8_t>(note.pitch),
                              noteVelocity(note.velocity, false)));
        }
    }
}

}  // namespace

void initScratch(InputScratch& scratch) {
    scratch.entries = new (std::nothrow) PendingInput[kPreparedQueueCapacity];
    // Capacity follows the allocation, so add needs no null check of its own.
    scratch.capacity = scratch.entries != nullptr ? kPreparedQueueCapacity : 0;
}

void releaseScratch(InputScratch& scratch) {
    delete[] scratch.entries;
    // Cleared so that a second release deletes null, which does nothing.
    scratch.entries = nullptr;
    scratch.capacity = 0;
}

uint8_t noteVelocity(float velocity, bool noteOn) {
    // Written as a negation so that NaN also gives 0 instead of reaching the cast below.
    if (!(velocity > 0.0f)) return 0;
    if (velocity >= 1.0f) return 127;
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 63.5 + 0.5 = 64.
    const auto nearest = static_cast<uint8_t>(velocity * 127.0f + 0.5f);
    // A velocity of 0.003 rounds to 0; a note on is raised to 1, a note off stays 0.
    return noteOn && nearest == 0 ? 1 : nearest;
}

void takeBlockInput(PluginCore& core, InputScratch& scratch, Vst::IParameterChanges* changes, Vst::IEventList* events) {
    Collector out{scratch, 0};
    collectChanges(out, changes);
    collectEvents(out, events);
    if (out.count == 0) return;
    // An in-place sort: no allocation on the audio thread.
    std::sort(scratch.entries, scratch.entries + out.count, [](const PendingInput& a, const PendingInput& b) {
        // std::sort is not stable, but arrival numbers differ between entries, so no two compare
        // equal and the host's order survives among inputs of the same frame and rank.
        const int32_t at = a.event.frameOffset, bt = b.event.frameOffset;
        return at != bt ? at < bt : a.order < b.order;
    });
    // What finds no room in the prepared queue is dropped: the audio thread never grows it.
    for (int32_t i = 0; i < out.count; ++i) {
        const QueuedEvent& event = scratch.entries[i].event;
        switch (event.kind) {
        case kQueuedParameter: queueParameter(core, event.frameOffset, event.data1, event.value); break;
        case kQueuedProgram: queueProgram(core, event.frameOffset, event.data1); break;
        default: queueMidi(core, event.frameOffset, event.status, event.data1, event.data2); break;
        }
    }
}

}  // namespace fennomar::vst3
