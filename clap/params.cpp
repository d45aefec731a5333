// The six parameters and the "Program" parameter as the host sees them, flush, and the
// editor's edits on their way to the host.
#include <cstring>

#include "clap/clap_instance.h"
#include "plugin/text_copy.h"

namespace fennomar {

namespace {

bool isProgramParam(clap::clap_id id) { return id == kProgramParamId; }
bool isInstrumentParam(clap::clap_id id) { return id < static_cast<clap::clap_id>(kParamCount); }

uint32_t CLAP_ABI paramsCount(const clap::clap_plugin*) { return kClapParamCount; }

bool CLAP_ABI paramsInfo(const clap::clap_plugin* plugin, uint32_t index, clap::clap_param_info* info) {
    if (info == nullptr || index >= kClapParamCount) return false;
    PluginCore& core = instanceOf(plugin).core;
    std::memset(info, 0, sizeof *info);
    info->id = index;
    if (isProgramParam(index)) {
        // Selects among the sixteen programs; each value's text is the program's name.
        info->flags = clap::CLAP_PARAM_IS_STEPPED | clap::CLAP_PARAM_IS_ENUM | clap::CLAP_PARAM_IS_AUTOMATABLE;
        copyText(info->name, "Program", clap::CLAP_NAME_SIZE - 1);
        info->min_value = 0.0;
        info->max_value = kBankSize - 1;
        info->default_value = 0.0;
        return true;
    }
    info->flags = clap::CLAP_PARAM_IS_AUTOMATABLE;
    copyText(info->name, paramName(core, static_cast<int32_t>(index)), clap::CLAP_NAME_SIZE - 1);
    info->min_value = 0.0;
    info->max_value = 1.0;
    // The value a new instance has: the first factory program's.
    info->default_value = instanceOf(plugin).defaults[index];
    return true;
}

bool CLAP_ABI paramsValue(const clap::clap_plugin* plugin, clap::clap_id id, double* value) {
    if (value == nullptr) return false;
    PluginCore& core = instanceOf(plugin).core;
    if (isProgramParam(id)) {
        *value = currentProgram(core);
        return true;
    }
    if (!isInstrumentParam(id)) return false;
    char text[kParamTextSize];  // the instrument's scratch text is the audio thread's too
    *value = paramValue(core, static_cast<int32_t>(id), text);
    return true;
}

bool CLAP_ABI paramsValueToText(const clap::clap_plugin* plugin, clap::clap_id id, double value, char* buffer,
                                uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    PluginCore& core = instanceOf(plugin).core;
    char text[kParamTextSize > 32 ? kParamTextSize : 32];
    if (isProgramParam(id)) {
        if (!(value >= 0.0 && value < kBankSize)) return false;
        if (!programName(core, static_cast<int32_t>(value), text, static_cast<int>(sizeof text) - 1)) return false;
    } else if (isInstrumentParam(id)) {
        paramTextFor(core, static_cast<int32_t>(id), static_cast<float>(value), text);
    } else {
        return false;
    }
    copyText(buffer, text, static_cast<int>(capacity) - 1);
    return true;
}

bool CLAP_ABI paramsTextToValue(const clap::clap_plugin* plugin, clap::clap_id id, const char* text, double* value) {
    if (text == nullptr || value == nullptr) return false;
    PluginCore& core = instanceOf(plugin).core;
    if (isProgramParam(id)) {
        char name[32];
        for (int32_t program = 0; program < kBankSize; ++program) {
            if (programName(core, program, name, static_cast<int>(sizeof name) - 1) && std::strcmp(name, text) == 0) {
                *value = program;
                return true;
            }
        }
        return false;
    }
    float found = 0.0f;
    if (!isInstrumentParam(id) || !paramValueFor(core, static_cast<int32_t>(id), text, &found)) return false;
    *value = found;
    return true;
}

// While not processing: on main when inactive, on the audio thread when active.
void CLAP_ABI paramsFlush(const clap::clap_plugin* plugin, const clap::clap_input_events* in,
                          const clap::clap_output_events* out) {
    ClapInstance& instance = instanceOf(plugin);
    applyFlushEvents(instance, in);
    if (out != nullptr) pushEditorEdits(instance, out);
}

// The edit sink: the editor's input thread (main with the host's run loop, else the view's
// own thread). Outside processing the host is asked for a flush once per batch.
void edited(ClapInstance& instance, EditKind kind, int32_t index, float value) {
    pushEdit(instance.edits, EditEntry{kind, index, value});
    if (instance.processing) return;
    const clap::clap_host_params* host = instance.hostParams;
    if (host != nullptr && host->request_flush != nullptr && !instance.flushAsked.exchange(true))
        host->request_flush(instance.host);
}

void sinkBegin(void* context, int32_t index) { edited(*static_cast<ClapInstance*>(context), kEditBegin, index, 0); }
void sinkPerform(void* context, int32_t index, float value) {
    edited(*static_cast<ClapInstance*>(context), kEditValue, index, value);
}
void sinkEnd(void* context, int32_t index) { edited(*static_cast<ClapInstance*>(context), kEditEnd, index, 0); }

}  // namespace

const clap::clap_plugin_params kParamsExtension = {paramsCount,       paramsInfo,        paramsValue,
                                                   paramsValueToText, paramsTextToValue, paramsFlush};

EditSink editSinkFor(ClapInstance& instance) { return EditSink{&instance, sinkBegin, sinkPerform, sinkEnd, nullptr}; }

}  // namespace fennomar
