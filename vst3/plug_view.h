// The editor as the host embeds it: an IPlugView over the shared editor view.
#pragma once

#include "plugin/plugin_core.h"
#include <pluginterfaces/gui/iplugview.h>

namespace fennomar::vst3 {

// A new view of core's editor (one reference), or null when the build has no editor. The
// view holds a reference to owner, the object that holds core, for as long as it lives.
Steinberg::IPlugView* createPlugView(PluginCore& core, Steinberg::FUnknown* owner);

}  // namespace fennomar::vst3
