// One LV2 instance of the instrument: the shared plug-in core and what the adapter keeps of
// the host's ports and features. The UI reaches core through the host's instance access.
#pragma once

#include "plugin/plugin_core.h"

namespace fennomar {

struct Lv2Instance {
    PluginCore core;
};

}  // namespace fennomar
