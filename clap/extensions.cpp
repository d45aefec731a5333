// The extensions the plug-in answers, and its ports: one stereo output and one note input.
#include <cstring>

#include "clap/clap_instance.h"
#include "clapabi/ports.h"
#include "plugin/text_copy.h"

namespace fennomar {

namespace {

// The host asks for each direction separately. These counts bound the indexes that audioPortInfo
// accepts: index 0 for output and nothing for input.
uint32_t CLAP_ABI audioPortCount(const clap::clap_plugin*, bool isInput) { return isInput ? 0 : 1; }

bool CLAP_ABI audioPortInfo(const clap::clap_plugin*, uint32_t index, bool isInput, clap::clap_audio_port_info* info) {
    // A refused call returns before info is touched, so the host's record keeps its old contents.
    if (isInput || index != 0 || info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    copyText(info->name, "Output", clap::CLAP_NAME_SIZE - 1);
    info->flags = clap::CLAP_AUDIO_PORT_IS_MAIN;
    // Must agree with the stereo port type below and with the two channels pluginProcess hands to
    // renderPlugin.
    info->channel_count = 2;
    info->port_type = clap::CLAP_PORT_STEREO;
    // There is no input port to share a buffer with, so no in-place pair is offered.
    info->in_place_pair = clap::CLAP_INVALID_ID;
    return true;
}

uint32_t CLAP_ABI notePortCount(const clap::clap_plugin*, bool isInput) { return isInput ? 1 : 0; }

bool CLAP_ABI notePortInfo(const clap::clap_plugin*, uint32_t index, bool isInput, clap::clap_note_port_info* info) {
    if (!isInput || index != 0 || info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    info->id = 0;
    // The notes become the MIDI messages that the VST 2.4 form plays: MIDI is its own dialect.
    info->supported_dialects = clap::CLAP_NOTE_DIALECT_CLAP | clap::CLAP_NOTE_DIALECT_MIDI;
    // Must be one of the dialects set above. Notes that arrive as MIDI carry no note id, so their
    // note ends report -1.
    info->preferred_dialect = clap::CLAP_NOTE_DIALECT_MIDI;
    copyText(info->name, "Notes", clap::CLAP_NAME_SIZE - 1);
    return true;
}

// Both tables are filled by position, so the functions must keep the order of the struct's
// members.
const clap::clap_plugin_audio_ports kAudioPorts = {audioPortCount, audioPortInfo};
const clap::clap_plugin_note_ports kNotePorts = {notePortCount, notePortInfo};

}  // namespace

// The id must not be null, because strcmp reads it; pluginGetExtension filters that case. An id
// that matches nothing here goes to guiExtension, whose answer is final.
const void* pluginExtension(const char* id) {
    if (std::strcmp(id, clap::CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, clap::CLAP_EXT_NOTE_PORTS) == 0) return &kNotePorts;
    if (std::strcmp(id, clap::CLAP_EXT_PARAMS) == 0) return &kParamsExtension;
    if (std::strcmp(id, clap::CLAP_EXT_STATE) == 0) return &kStateExtension;
    if (std::strcmp(id, clap::CLAP_EXT_LATENCY) == 0) return &kLatencyExtension;
    if (std::strcmp(id, clap::CLAP_EXT_TAIL) == 0) return &kTailExtension;
    if (std::strcmp(id, clap::CLAP_EXT_RENDER) == 0) return &kRenderExtension;
    return guiExtension(id);
}

}  // namespace fennomar
