// The plug-in record: the instance's life (init, activate, processing, deactivate, destroy),
// the block, and the extensions it answers.
#include <cstdlib>
#include <cstring>

#include "clap/clap_instance.h"
#include "clapabi/events.h"
#include "clapabi/ports.h"

namespace fennomar {

namespace {

// The cast is unchecked, so Table must be the struct that id stands for. The result may be null,
// and callers test it before use.
template <class Table>
const Table* hostExtension(const clap::clap_host* host, const char* id) {
    if (host->get_extension == nullptr) return nullptr;
    return static_cast<const Table*>(host->get_extension(host, id));
}

bool CLAP_ABI pluginInit(const clap::clap_plugin* plugin) {
    ClapInstance& instance = instanceOf(plugin);
    const clap::clap_host* host = instance.host;
    // The host's tables are fetched first because checkMainThread below reads hostThreadCheck and
    // reports through hostLog.
    instance.hostParams = hostExtension<clap::clap_host_params>(host, clap::CLAP_EXT_PARAMS);
    instance.hostLog = hostExtension<clap::clap_host_log>(host, clap::CLAP_EXT_LOG);
    instance.hostThreadCheck = hostExtension<clap::clap_host_thread_check>(host, clap::CLAP_EXT_THREAD_CHECK);
    instance.hostTimer = hostExtension<clap::clap_host_timer_support>(host, clap::CLAP_EXT_TIMER_SUPPORT);
    instance.hostFd = hostExtension<clap::clap_host_posix_fd_support>(host, clap::CLAP_EXT_POSIX_FD_SUPPORT);
    checkMainThread(instance, "init");
    // An exception must not cross the C interface into the host, so it becomes a failed init.
    try {
        initPlugin(instance.core, kFirstSampleRate, kSubBlockFrames);
    } catch (...) {
        return false;
    }
    // From here the editor's edits land in instance.edits, which pushEditorEdits empties during
    // process or flush.
    instance.core.editSink = editSinkFor(instance);
    // The host hears when each note's voice ends.
    watchVoices(instance.core, true);
    // Read before the host can change a parameter, so paramsInfo keeps reporting these as defaults
    // whatever is set later.
    for (int32_t i = 0; i < kParamCount; ++i) instance.defaults[i] = paramValue(instance.core, i, nullptr);
    return instance.core.instrument.engine != nullptr;
}

// Each pointer returns to null, so a repeated call, or one after a partly failed activate, frees
// nothing twice.
void releaseScratch(ClapInstance& instance) {
    for (float*& buffer : instance.scratch) {
        std::free(buffer);
        buffer = nullptr;
    }
}

void CLAP_ABI pluginDeactivate(const clap::clap_plugin* plugin);

void CLAP_ABI pluginDestroy(const clap::clap_plugin* plugin) {
    ClapInstance* instance = &instanceOf(plugin);
    checkMainThread(*instance, "destroy");
    // Teardown runs from the users to what they use: deactivation still needs the core, and the
    // editor view was created on it, so both go before releasePlugin. The instance goes last.
    if (instance->active) pluginDeactivate(plugin);
    destroyInstanceEditor(*instance);
    releasePlugin(instance->core);
    releaseScratch(*instance);
    delete instance;
}

bool CLAP_ABI pluginActivate(const clap::clap_plugin* plugin, double sampleRate, uint32_t /*minFrames*/,
                             uint32_t maxFrames) {
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "activate");
    // A second activate would overwrite the scratch pointers and leak their buffers.
    if (instance.active) return false;
    // The block's own storage for a host that passes no output buffers: nothing is allocated
    // in process.
    const uint32_t frames = maxFrames > 0 && maxFrames <= (1u << 24) ? maxFrames : (1u << 24);
    // A maxFrames of 512 gives 2048 bytes per buffer; 0 or anything above 16777216 gives 16777216
    // frames, which is 64 MiB per buffer.
    for (float*& buffer : instance.scratch) {
        buffer = static_cast<float*>(std::calloc(frames, sizeof(float)));
        if (buffer == nullptr) {
            releaseScratch(instance);
            return false;
        }
    }
    instance.maxFrames = static_cast<int32_t>(frames);
    setPluginSampleRate(instance.core, static_cast<float>(sampleRate));
    resumePlugin(instance.core);
    // Set last, since pluginProcess and pluginStartProcessing refuse while it is false.
    instance.active = true;
    return true;
}

void CLAP_ABI pluginDeactivate(const clap::clap_plugin* plugin) {
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "deactivate");
    if (!instance.active) return;
    suspendPlugin(instance.core);
    // Events queued for a block that never came are dropped with the activation.
    dropApplied(instance.core.eventQueue, instance.core.eventQueue.count);
    // A note-on left pending here would otherwise be matched by takePending to a later note of the
    // same channel and key.
    forgetPendingNotes(instance);
    releaseScratch(instance);
    instance.active = false;
}

bool CLAP_ABI pluginStartProcessing(const clap::clap_plugin* plugin) {
    ClapInstance& instance = instanceOf(plugin);
    if (!instance.active) return false;
    // While this is true, an edit waits for the next block; while it is false, edited asks the
    // host for a flush.
    instance.processing = true;
    return true;
}

void CLAP_ABI pluginStopProcessing(const clap::clap_plugin* plugin) { instanceOf(plugin).processing = false; }

void CLAP_ABI pluginReset(const clap::clap_plugin* plugin) {
    // The VST 2.4 form's way to drop the voices: all-sound-off on every channel, applied
    // before the next block's first frame.
    PluginCore& core = instanceOf(plugin).core;
    // Either every channel gets its message or none does.
    if (!hasRoomFor(core, kChannelCount)) return;
    for (uint8_t channel = 0; channel < kChannelCount; ++channel) queueMidi(core, 0, 0xB0 | channel, 120, 0);
}

clap::clap_process_status CLAP_ABI pluginProcess(const clap::clap_plugin* plugin, const clap::clap_process* process) {
    ClapInstance& instance = instanceOf(plugin);
    if (!instance.active || process == nullptr) return clap::CLAP_PROCESS_ERROR;
    const int32_t frames = static_cast<int32_t>(process->frames_count);
    // A block without frames still takes its events: parameter values at once (as flush takes
    // them), notes and MIDI before the next block's first frame.
    queueInputEvents(instance, process->in_events, frames > 0);
    // With no frames, queueInputEvents was told to skip parameter values, so each one is applied
    // once, here.
    if (frames <= 0) applyFlushEvents(instance, process->in_events);
    // Sent before the return below, so edits leave even in a block without frames.
    if (process->out_events != nullptr) pushEditorEdits(instance, process->out_events);
    if (frames <= 0) return clap::CLAP_PROCESS_CONTINUE;
    // The main output's two channels, or the instance's own storage when the host gives none
    // (the events are applied all the same).
    float* outputs[2] = {nullptr, nullptr};
    if (process->audio_outputs_count > 0 && process->audio_outputs != nullptr) {
        const clap::clap_audio_buffer& main = process->audio_outputs[0];
        // Only 32-bit buffers with at least two channels are used, and only their first two
        // channels are written.
        if (main.data32 != nullptr && main.channel_count >= 2) {
            outputs[0] = main.data32[0];
            outputs[1] = main.data32[1];
        }
    }
    // One missing channel is enough to send both to the scratch storage.
    if (outputs[0] == nullptr || outputs[1] == nullptr) {
        // The scratch buffers hold maxFrames samples each, and a longer block would write past
        // their end.
        if (frames > instance.maxFrames) return clap::CLAP_PROCESS_ERROR;
        outputs[0] = instance.scratch[0];
        outputs[1] = instance.scratch[1];
    }
    renderPlugin(instance.core, outputs, 2, frames);
    // Comes after rendering, because the voice changes it takes from the core include those of
    // this block.
    pushNoteEnds(instance, process->out_events);
    if (process->audio_outputs_count > 0 && process->audio_outputs != nullptr)
        process->audio_outputs[0].constant_mask = 0;
    // The host is asked to keep calling even when no voice sounds.
    return clap::CLAP_PROCESS_CONTINUE;
}

const void* CLAP_ABI pluginGetExtension(const clap::clap_plugin* /*plugin*/, const char* id) {
    return id != nullptr ? pluginExtension(id) : nullptr;
}

void CLAP_ABI pluginOnMainThread(const clap::clap_plugin* /*plugin*/) {}

}  // namespace

// Filled by position in the order of clap_plugin's members; instance becomes the record's plugin
// data.
clap::clap_plugin makePluginRecord(const clap::clap_plugin_descriptor* descriptor, ClapInstance* instance) {
    return clap::clap_plugin{descriptor,
                             instance,
                             pluginInit,
                             pluginDestroy,
                             pluginActivate,
                             pluginDeactivate,
                             pluginStartProcessing,
                             pluginStopProcessing,
                             pluginReset,
                             pluginProcess,
                             pluginGetExtension,
                             pluginOnMainThread};
}

void logMessage(const ClapInstance& instance, clap::clap_log_severity severity, const char* message) {
    if (instance.hostLog != nullptr && instance.hostLog->log != nullptr)
        instance.hostLog->log(instance.host, severity, message);
}

// It only reports: the calling method carries on even on the wrong thread. Without the host's
// thread-check extension nothing is checked.
void checkMainThread(const ClapInstance& instance, const char* call) {
    const clap::clap_host_thread_check* check = instance.hostThreadCheck;
    if (check == nullptr || check->is_main_thread == nullptr || check->is_main_thread(instance.host)) return;
    char text[96];
    std::strcpy(text, "called off the main thread: ");
    // The prefix takes 28 of the 96 bytes and the terminator one, so up to 67 characters of call
    // fit and a longer name is cut.
    std::strncat(text, call, sizeof text - std::strlen(text) - 1);
    logMessage(instance, clap::CLAP_LOG_HOST_MISBEHAVING, text);
}

}  // namespace fennomar
