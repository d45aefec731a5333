// One CLAP instance of the instrument: the record handed to the host, the shared plug-in
// core, the host's tables and what the adapter keeps between calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "clap/edit_queue.h"
#include "clapabi/core.h"
#include "clapabi/gui.h"
#include "clapabi/params.h"
#include "clapabi/small_extensions.h"
#include "clapabi/state.h"
#include "plugin/plugin_core.h"

namespace fennomar {

struct EditorView;

// The "Program" parameter after the six of the instrument.
constexpr clap::clap_id kProgramParamId = kParamCount;
constexpr uint32_t kClapParamCount = kParamCount + 1;

// A note as the host addressed it at its note-on (MIDI-dialect notes have no id: -1).
struct NoteAddress {
    int32_t noteId;
    int16_t port;
    int16_t channel;
    int16_t key;
};

// Note-ons queued and not yet taken by a block: a block may bring this many before the notes
// after them end without their ids.
constexpr int32_t kPendingNoteCapacity = 256;

struct ClapInstance {
    clap::clap_plugin plugin;  // plugin_data points back here
    const clap::clap_host* host;
    // The host's tables, fetched in init; each may be null.
    const clap::clap_host_params* hostParams;
    const clap::clap_host_log* hostLog;
    const clap::clap_host_thread_check* hostThreadCheck;
    const clap::clap_host_timer_support* hostTimer;
    const clap::clap_host_posix_fd_support* hostFd;
    bool active;
    std::atomic<bool> processing;
    int32_t maxFrames;             // the largest block activate promised
    float defaults[kParamCount];   // the values of a new instance: the hosts' defaults
    float* scratch[2];             // owned while active: output for a host that gives none
    EditQueue edits;               // editor edits for the next process or flush
    std::atomic<bool> flushAsked;  // request_flush already sent and not yet answered
    // The editor while created, its parent once set, and the host run-loop hooks in use.
    EditorView* view;
    void* parent;
    bool shown;
    clap::clap_id timerId;
    int registeredFd;
    // The notes whose voices the host is told about when they end (audio thread): note-ons
    // queued for the core in order, and the note each voice plays.
    NoteAddress pendingNotes[kPendingNoteCapacity];
    int32_t pendingCount;
    NoteAddress voiceNotes[kVoiceCount];
    bool voiceNoted[kVoiceCount];
    PluginCore core;
};

inline ClapInstance& instanceOf(const clap::clap_plugin* plugin) {
    return *static_cast<ClapInstance*>(plugin->plugin_data);
}

// Diagnostics through the host's log, where it offers one. Any thread but the audio thread.
void logMessage(const ClapInstance& instance, clap::clap_log_severity severity, const char* message);
// Logs a host call on a thread other than main, where the host can tell.
void checkMainThread(const ClapInstance& instance, const char* call);

// The extension tables (each in its own file).
extern const clap::clap_plugin_params kParamsExtension;
extern const clap::clap_plugin_state kStateExtension;
extern const clap::clap_plugin_latency kLatencyExtension;
extern const clap::clap_plugin_tail kTailExtension;
extern const clap::clap_plugin_render kRenderExtension;
// Null in a build without an editor.
const void* guiExtension(const char* id);

// The plug-in record of instance with its functions (plugin.cpp).
clap::clap_plugin makePluginRecord(const clap::clap_plugin_descriptor* descriptor, ClapInstance* instance);

// Closes and releases the editor, if created (destroy).
void destroyInstanceEditor(ClapInstance& instance);

// The plug-in's answer to get_extension.
const void* pluginExtension(const char* id);

// Input events of process: each becomes an event of the core's queue at its frame, parameter
// values only with withParams. Audio thread.
void queueInputEvents(ClapInstance& instance, const clap::clap_input_events* in, bool withParams);
// Input events of flush: parameter values applied at once (times mean nothing there).
void applyFlushEvents(ClapInstance& instance, const clap::clap_input_events* in);
// The editor's edits waiting in the queue, pushed as gesture and value events at time 0.
void pushEditorEdits(ClapInstance& instance, const clap::clap_output_events* out);

// Note ends (note_ends.cpp). rememberNoteOn keeps the address of a note-on just queued;
// pushNoteEnds, after the block, pushes a note-end event for every voice the block freed and
// every note-on that found no voice, at its frame; forgetPendingNotes drops the note-ons of
// a queue that is dropped. Audio thread (forgetPendingNotes: deactivate).
void rememberNoteOn(ClapInstance& instance, const NoteAddress& note);
void pushNoteEnds(ClapInstance& instance, const clap::clap_output_events* out);
void forgetPendingNotes(ClapInstance& instance);

// The core's edit sink for this instance.
EditSink editSinkFor(ClapInstance& instance);

}  // namespace fennomar
