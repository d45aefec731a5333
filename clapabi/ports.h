// The audio-ports and note-ports extensions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clapabi/core.h"

namespace clap {

// Ids for get_extension, followed by the texts that port_type may point to.
constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
constexpr const char* CLAP_PORT_MONO = "mono";
constexpr const char* CLAP_PORT_STEREO = "stereo";

// Bits for the flags of clap_audio_port_info; the 64-bit ones concern the use of data64 in
// clap_audio_buffer.
enum : uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

// The name follows the id at 4, so flags lies at 4 + 256 = 260. in_place_pair names the port of
// the other direction that may share its buffer, or is CLAP_INVALID_ID.
struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;  // static text, or null
    clap_id in_place_pair;
};

// Inputs and outputs are counted apart, so an index has meaning only together with is_input.
struct clap_plugin_audio_ports {
    uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

// supported_dialects may combine these: CLAP and MIDI give 1 | 2 = 3, and preferred_dialect then
// picks one of the two.
enum : uint32_t {
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

struct clap_note_port_info {
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;  // exactly one bit
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports {
    uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_note_port_info* info);
};

static_assert(sizeof(clap_audio_port_info) == 288 && offsetof(clap_audio_port_info, flags) == 260 &&
              offsetof(clap_audio_port_info, port_type) == 272 && offsetof(clap_audio_port_info, in_place_pair) == 280);
// There are no pointers here, so alignment is 4 and nothing is padded: 3 * 4 + 256 = 268.
static_assert(sizeof(clap_note_port_info) == 268 && offsetof(clap_note_port_info, name) == 12);
static_assert(sizeof(clap_plugin_audio_ports) == 16 && sizeof(clap_plugin_note_ports) == 16);

}  // namespace clap
