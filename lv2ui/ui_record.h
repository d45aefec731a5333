// One LV2 UI instance: the editor view, the PluginCore that it shows and edits, and the host's
// functions that the knob edits go to.
#pragma once

#include <lv2/ui/ui.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "plugin/editor_view.h"
#include "plugin/plugin_core.h"

namespace fennomar {

// A knob edit on its way to the host: begin ('b'), a value ('p') or end ('e') of a gesture.
struct PendingEdit {
    char kind;
    int32_t index;
    float value;
};

struct Lv2Ui {
    // The core shown: the instance's own through instance access, else ownCore.
    PluginCore* core = nullptr;
    // Without instance access the UI has no core to read values, texts and the program from,
    // so it keeps one of its own as its display model: port events set it, knob drags edit it
    // and go to the instance through write_function.
    PluginCore* ownCore = nullptr;
    EditorView* view = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;  // optional: the host's gesture notice
    // The parameter whose knob the editor's press holds (-1: none): its port events are the
    // echoes of the drag's own writes and would pull the knob back.
    std::atomic<int32_t> dragged{-1};
    // The host's functions are called on its UI thread only (the one that instantiated the
    // UI): edits that the view's own thread handles wait here for the next idle call.
    std::thread::id hostThread;
    std::mutex pendingLock;
    std::vector<PendingEdit> pending;
};

}  // namespace fennomar
