// The editor's control events as the plug-in layer takes them: the instrument's developer-file
// loader, and the edit sink told when it changed the current program's record.
#include <cstddef>
#include <type_traits>

#include "instrument/developer_file.h"
#include "plugin/plugin_core.h"

namespace fennomar {

namespace {

// The instrument is the core's first member: the core is found from the callback's instrument.
static_assert(std::is_standard_layout_v<PluginCore> && offsetof(PluginCore, instrument) == 0);

PluginCore& coreOf(Instrument* instrument) { return *reinterpret_cast<PluginCore*>(instrument); }

}  // namespace

void coreControlEvent(Instrument* instrument, int32_t id, uint32_t message) {
    if (!readDeveloperFile(instrument, id, message)) return;
    const EditSink& sink = coreOf(instrument).editSink;
    if (sink.recordChanged != nullptr) sink.recordChanged(sink.context);
}

}  // namespace fennomar
