// CLAP events: the common header, the event types of the core space and their records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clapabi/core.h"

namespace clap {

// Type numbers have meaning only within their space, so space_id must be compared with this before
// type is looked at.
constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Single bits, to be combined in the header's flags and tested with a mask.
enum : uint32_t {
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

// 16 bits wide to match the header's type field, so a comparison or an assignment loses nothing.
enum : uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Stands first in each event record, so a pointer to it can be cast to the full record once space
// and type are known. The fields add up without padding: 4 + 4 + 2 + 2 + 4 = 16.
struct clap_event_header {
    uint32_t size;  // the whole event, header included
    uint32_t time;  // frame within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

// Note on, off, choke and end.
struct clap_event_note {
    clap_event_header header;
    int32_t note_id;  // -1: none
    int16_t port_index;
    int16_t channel;  // 0..15, -1 for all
    int16_t key;      // 0..127, -1 for all
    // key ends at byte 26; the double needs alignment 8 and so starts at 32.
    double velocity;  // 0..1
};

using clap_note_expression = int32_t;

struct clap_event_note_expression {
    clap_event_header header;
    clap_note_expression expression_id;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};

// param_id ends at byte 20 and the cookie pointer starts at 24. The cookie is the one the plug-in
// gave in clap_param_info.
struct clap_event_param_value {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};

// Same layout as clap_event_param_value, but amount is an offset on top of the parameter's value
// and does not replace it.
struct clap_event_param_mod {
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
};

struct clap_event_param_gesture {
    clap_event_header header;
    clap_id param_id;
};

// The three data bytes follow port_index directly at 18 and end at 21; the header's alignment of 4
// rounds the record up to 24.
struct clap_event_midi {
    clap_event_header header;
    uint16_t port_index;
    uint8_t data[3];
};

struct clap_event_midi_sysex {
    clap_event_header header;
    uint16_t port_index;
    const uint8_t* buffer;  // valid only for the call
    // Counts the bytes behind buffer, which lie outside this record; header.size is a separate
    // number.
    uint32_t size;
};

// The 32-bit words need alignment 4, so two bytes of padding follow port_index and data runs from
// 20 to 36.
struct clap_event_midi2 {
    clap_event_header header;
    uint16_t port_index;
    uint32_t data[4];
};

// The offsets matter as much as the sizes: two swapped fields of equal width would leave sizeof
// unchanged.
static_assert(sizeof(clap_event_header) == 16 && offsetof(clap_event_header, space_id) == 8 &&
              offsetof(clap_event_header, flags) == 12);
static_assert(sizeof(clap_event_note) == 40 && offsetof(clap_event_note, port_index) == 20 &&
              offsetof(clap_event_note, key) == 24 && offsetof(clap_event_note, velocity) == 32);
static_assert(sizeof(clap_event_note_expression) == 40 && offsetof(clap_event_note_expression, value) == 32);
static_assert(sizeof(clap_event_param_value) == 56 && offsetof(clap_event_param_value, cookie) == 24 &&
              offsetof(clap_event_param_value, note_id) == 32 && offsetof(clap_event_param_value, key) == 40 &&
              offsetof(clap_event_param_value, value) == 48);
static_assert(sizeof(clap_event_param_mod) == 56 && offsetof(clap_event_param_mod, amount) == 48);
static_assert(sizeof(clap_event_param_gesture) == 20 && offsetof(clap_event_param_gesture, param_id) == 16);
static_assert(sizeof(clap_event_midi) == 24 && offsetof(clap_event_midi, data) == 18);
static_assert(sizeof(clap_event_midi_sysex) == 40 && offsetof(clap_event_midi_sysex, buffer) == 24 &&
              offsetof(clap_event_midi_sysex, size) == 32);
static_assert(sizeof(clap_event_midi2) == 36 && offsetof(clap_event_midi2, data) == 20);

}  // namespace clap
