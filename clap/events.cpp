// The host's events as the core's: notes and MIDI become the MIDI messages the VST 2.4 form
// receives, parameter values the core's parameter and program events, all at their frames;
// and the editor's edits as the host's gesture and value events.
#include <cmath>

#include "clap/clap_instance.h"
#include "clapabi/events.h"

namespace fennomar {

namespace {

// Velocity 0..1 as a MIDI velocity. A note-on keeps at least 1: a MIDI note-on of velocity
// 0 would be a note-off.
uint8_t midiVelocity(double velocity, bool noteOn) {
    const double scaled = velocity == velocity ? std::round(velocity * 127.0) : 0.0;
    const int32_t v = scaled < 0.0 ? 0 : scaled > 127.0 ? 127 : static_cast<int32_t>(scaled);
    return static_cast<uint8_t>(noteOn && v == 0 ? 1 : v);
}

// A note event on the one note port, its channel and key (-1: all), as MIDI notes.
template <class Queue>
void translateNote(const clap::clap_event_note& note, Queue queue) {
    if (note.port_index > 0 || note.channel > 15 || note.key > 127) return;
    if (note.header.type == clap::CLAP_EVENT_NOTE_ON) {
        if (note.port_index < 0 || note.channel < 0 || note.key < 0) return;
        queue(static_cast<uint8_t>(0x90 | note.channel), static_cast<uint8_t>(note.key),
              midiVelocity(note.velocity, true), note.note_id);
        return;
    }
    // Off and choke release the matching keys; the VST 2.4 form knows no other end of a note.
    // Every key of a channel (key -1) is what all-notes-off releases: the keys held there.
    const uint8_t velocity =
        note.header.type == clap::CLAP_EVENT_NOTE_OFF ? midiVelocity(note.velocity, false) : uint8_t{0};
    const int16_t firstChannel = note.channel < 0 ? 0 : note.channel;
    const int16_t lastChannel = note.channel < 0 ? 15 : note.channel;
    for (int16_t c = firstChannel; c <= lastChannel; ++c) {
        if (note.key < 0)
            queue(static_cast<uint8_t>(0xB0 | c), uint8_t{123}, uint8_t{0}, -1);
        else
            queue(static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(note.key), velocity, -1);
    }
}

// How many core events the host's event becomes at most.
int32_t coreEventCount(const clap::clap_event_header& header) {
    if (header.space_id != clap::CLAP_CORE_EVENT_SPACE_ID) return 0;
    if (header.type == clap::CLAP_EVENT_NOTE_OFF || header.type == clap::CLAP_EVENT_NOTE_CHOKE) {
        const auto& note = reinterpret_cast<const clap::clap_event_note&>(header);
        return note.channel < 0 ? 16 : 1;
    }
    return 1;
}

// A MIDI message queued at frame; a note-on (as the core takes it: 0x9n, key 0..127, velocity
// not 0) is remembered with its id for its note end.
void queueNote(ClapInstance& instance, int32_t frame, uint8_t status, uint8_t data1, uint8_t data2, int32_t noteId) {
    if (!queueMidi(instance.core, frame, status, data1, data2)) return;
    if ((status & 0xF0) == 0x90 && data1 < 128 && data2 != 0)
        rememberNoteOn(instance, NoteAddress{noteId, 0, static_cast<int16_t>(status & 0x0F), data1});
}

bool isParamEvent(const clap::clap_event_header& header) {
    return header.space_id == clap::CLAP_CORE_EVENT_SPACE_ID && header.type == clap::CLAP_EVENT_PARAM_VALUE &&
           header.size >= sizeof(clap::clap_event_param_value);
}

}  // namespace

void queueInputEvents(ClapInstance& instance, const clap::clap_input_events* in, bool withParams) {
    if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
    PluginCore& core = instance.core;
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i) {
        const clap::clap_event_header* header = in->get(in, i);
        if (header == nullptr || header->space_id != clap::CLAP_CORE_EVENT_SPACE_ID) continue;
        const int32_t frame = static_cast<int32_t>(header->time);
        // Room within the prepared storage; an event that finds none is dropped.
        if (!hasRoomFor(core, coreEventCount(*header))) continue;
        switch (header->type) {
        case clap::CLAP_EVENT_NOTE_ON:
        case clap::CLAP_EVENT_NOTE_OFF:
        case clap::CLAP_EVENT_NOTE_CHOKE:
            if (header->size < sizeof(clap::clap_event_note)) break;
            translateNote(*reinterpret_cast<const clap::clap_event_note*>(header),
                          [&](uint8_t status, uint8_t data1, uint8_t data2, int32_t noteId) {
                              queueNote(instance, frame, status, data1, data2, noteId);
                          });
            break;
        case clap::CLAP_EVENT_MIDI: {
            if (header->size < sizeof(clap::clap_event_midi)) break;
            const auto& midi = *reinterpret_cast<const clap::clap_event_midi*>(header);
            if (midi.port_index == 0) queueNote(instance, frame, midi.data[0], midi.data[1], midi.data[2], -1);
            break;
        }
        case clap::CLAP_EVENT_PARAM_VALUE: {
            if (!withParams || !isParamEvent(*header)) break;
            const auto& param = *reinterpret_cast<const clap::clap_event_param_value*>(header);
            if (param.param_id < static_cast<clap::clap_id>(kParamCount))
                queueParameter(core, frame, static_cast<int32_t>(param.param_id), static_cast<float>(param.value));
            else if (param.param_id == kProgramParamId && param.value >= 0.0 && param.value < kBankSize)
                queueProgram(core, frame, static_cast<int32_t>(param.value));
            break;
        }
        default: break;
        }
    }
}

namespace {

// A Program value taken at once: on the main thread (not active) it waits for a writer that
// builds; on the audio thread it does not, and a selection that would wait goes to the start
// of the next block instead (only where the queue cannot take it either does it wait).
void selectNow(ClapInstance& instance, int32_t program) {
    PluginCore& core = instance.core;
    if (instance.active && (trySelectProgram(core, program) || queueProgram(core, 0, program))) return;
    selectProgram(core, program);
}

}  // namespace

void applyFlushEvents(ClapInstance& instance, const clap::clap_input_events* in) {
    if (in == nullptr || in->size == nullptr || in->get == nullptr) return;
    PluginCore& core = instance.core;
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i) {
        const clap::clap_event_header* header = in->get(in, i);
        if (header == nullptr || !isParamEvent(*header)) continue;
        const auto& param = *reinterpret_cast<const clap::clap_event_param_value*>(header);
        if (param.param_id < static_cast<clap::clap_id>(kParamCount))
            setParam(core, static_cast<int32_t>(param.param_id), static_cast<float>(param.value));
        else if (param.param_id == kProgramParamId && param.value >= 0.0 && param.value < kBankSize)
            selectNow(instance, static_cast<int32_t>(param.value));
    }
}

void pushEditorEdits(ClapInstance& instance, const clap::clap_output_events* out) {
    instance.flushAsked = false;
    if (out->try_push == nullptr) return;
    EditEntry entry;
    while (popEdit(instance.edits, entry)) {
        if (entry.kind == kEditValue) {
            clap::clap_event_param_value event{};
            event.header = {sizeof event, 0, clap::CLAP_CORE_EVENT_SPACE_ID, clap::CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = static_cast<clap::clap_id>(entry.index);
            event.note_id = -1;
            event.port_index = event.channel = event.key = -1;
            event.value = entry.value;
            out->try_push(out, &event.header);
        } else {
            clap::clap_event_param_gesture event{};
            const uint16_t type =
                entry.kind == kEditBegin ? clap::CLAP_EVENT_PARAM_GESTURE_BEGIN : clap::CLAP_EVENT_PARAM_GESTURE_END;
            event.header = {sizeof event, 0, clap::CLAP_CORE_EVENT_SPACE_ID, type, 0};
            event.param_id = static_cast<clap::clap_id>(entry.index);
            out->try_push(out, &event.header);
        }
    }
}

}  // namespace fennomar
