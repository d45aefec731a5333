// The editor as the host embeds it: an IPlugView over the shared editor view.
#pragma once

#include "plugin/plugin_core.h"
#include "pluginterfaces/gui/iplugview.h"

namespace fennomar::vst3 {

// A new view of core's editor (one reference), or null when the build has no editor.
Steinberg::IPlugView* createPlugView(PluginCore& core);

}  // namespace fennomar::vst3
