// Note-end events: the core reports which note-on took which voice and when a voice became
// free; the adapter matches them to the notes the host sent and tells the host, with each
// note's address at its note-on, that the note is over.
#include "clap/clap_instance.h"
#include "clapabi/events.h"

namespace fennomar {

namespace {

// The oldest pending note-on of channel and key, taken off the list. The core takes note-ons
// in the order they were queued, so it is normally the first; a note that was not remembered
// (the list was full) ends without its id.
NoteAddress takePending(ClapInstance& instance, uint8_t channel, uint8_t key) {
    for (int32_t i = 0; i < instance.pendingCount; ++i) {
        const NoteAddress note = instance.pendingNotes[i];
        if (note.channel != channel || note.key != key) continue;
        for (int32_t j = i + 1; j < instance.pendingCount; ++j) instance.pendingNotes[j - 1] = instance.pendingNotes[j];
        --instance.pendingCount;
        return note;
    }
    return NoteAddress{-1, 0, channel, key};
}

void pushNoteEnd(const clap::clap_output_events* out, int32_t frame, const NoteAddress& note) {
    if (out == nullptr || out->try_push == nullptr) return;
    clap::clap_event_note event{};
    event.header = {sizeof event, static_cast<uint32_t>(frame), clap::CLAP_CORE_EVENT_SPACE_ID,
                    clap::CLAP_EVENT_NOTE_END, 0};
    event.note_id = note.noteId;
    event.port_index = note.port;
    event.channel = note.channel;
    event.key = note.key;
    event.velocity = 0.0;
    out->try_push(out, &event.header);
}

}  // namespace

void rememberNoteOn(ClapInstance& instance, const NoteAddress& note) {
    if (instance.pendingCount < kPendingNoteCapacity) instance.pendingNotes[instance.pendingCount++] = note;
}

void pushNoteEnds(ClapInstance& instance, const clap::clap_output_events* out) {
    VoiceChange changes[kVoiceChangeCapacity];
    int32_t lost = 0;
    const int32_t count = takeVoiceChanges(instance.core, changes, kVoiceChangeCapacity, &lost);
    for (int32_t i = 0; i < count; ++i) {
        const VoiceChange& change = changes[i];
        switch (change.kind) {
        case kVoiceStarted:
            instance.voiceNotes[change.voice] = takePending(instance, change.channel, change.key);
            instance.voiceNoted[change.voice] = true;
            break;
        case kVoiceDropped:
            // The host's note never sounds: it ends where it began.
            pushNoteEnd(out, change.frame, takePending(instance, change.channel, change.key));
            break;
        case kVoiceFreed: {
            const int v = change.voice;
            pushNoteEnd(
                out, change.frame,
                instance.voiceNoted[v] ? instance.voiceNotes[v] : NoteAddress{-1, 0, change.channel, change.key});
            instance.voiceNoted[v] = false;
            break;
        }
        default: break;
        }
    }
    // A block whose changes did not all fit leaves note-ons that no change will ever take: they
    // go, so that a later note of the same channel and key is not matched to one of them.
    if (lost > 0) forgetPendingNotes(instance);
}

void forgetPendingNotes(ClapInstance& instance) { instance.pendingCount = 0; }

}  // namespace fennomar
