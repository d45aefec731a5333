// A PluginCore started the way a format adapter starts it (built, given the sample rate,
// resumed) and released at the end.
#pragma once

#include "plugin/plugin_core.h"

struct RunningCore {
    explicit RunningCore(float rate) {
        fennomar::initPlugin(core, 44100.0f, 1024);
        fennomar::setPluginSampleRate(core, rate);
        fennomar::resumePlugin(core);
    }
    ~RunningCore() { fennomar::releasePlugin(core); }
    RunningCore(const RunningCore&) = delete;
    RunningCore& operator=(const RunningCore&) = delete;
    fennomar::PluginCore core;
};
