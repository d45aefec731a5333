// Program selection and program names.
#include <atomic>

#include "plugin/editor_hooks.h"
#include "plugin/plugin_core.h"
#include "plugin/repaint.h"
#include "plugin/text_copy.h"

namespace fennomar {

namespace {

// Owes the editor's views full repaints (one more, or exactly one) and marks the change that
// they look for once a frame. An editor may paint on a thread of its own: the count is changed
// atomically.
void oweFullRepaint(Instrument& instrument, bool increment) {
    std::atomic_ref<int32_t> owed(instrument.fullRedraw);
    if (increment)
        owed.fetch_add(1);
    else
        owed.store(1);
    noteEditorChange(instrument);
}

}  // namespace

void requestFullRepaint(Instrument& instrument, bool increment) {
    if (instrument.editorWindow == nullptr) return;
    oweFullRepaint(instrument, increment);
    invalidateEditor(instrument);
}

void refreshParamValues(Instrument& instrument) {
    // The values alone: no text is written (a program change on the audio thread and a state
    // restore on another may refresh at once).
    for (int32_t j = 0; j < instrument.numParams && j < kParamCount; ++j)
        instrument.paramValues[j] = paramText(instrument, j, nullptr);
}

namespace {

// The selection itself, by the writer that builds: the program is derived outside the
// exclusion and made current under it.
void makeCurrent(Instrument& instrument, int32_t program) {
    applyProgram(instrument, program);
    // Formats that select programs on the audio thread read the number on another.
    std::atomic_ref<int32_t>(instrument.currentProgram).store(program);
    refreshParamValues(instrument);
}

}  // namespace

void selectProgram(PluginCore& core, int32_t program) {
    if (program < 0 || program >= kBankSize) return;
    Instrument& instrument = core.instrument;
    {
        Writing writing(instrument);
        makeCurrent(instrument, program);
    }
    requestFullRepaint(instrument, false);
}

bool trySelectProgram(PluginCore& core, int32_t program) {
    if (program < 0 || program >= kBankSize) return true;
    Instrument& instrument = core.instrument;
    if (!tryBeginWriting(core.busy)) return false;
    makeCurrent(instrument, program);
    endWriting(instrument);
    // The editor's views look for the owed paint once a frame: nothing here asks a window
    // system for one, nor reads the window the user-interface thread opens and closes (a view's
    // open owes its own full paints).
    oweFullRepaint(instrument, false);
    return true;
}

int32_t currentProgram(const PluginCore& core) {
    // Written by selectProgram on whichever thread selects (the audio thread in some formats).
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(core.instrument.currentProgram)).load();
}

bool programName(const PluginCore& core, int32_t index, char* text, int maxChars) {
    const Instrument& instrument = core.instrument;
    if (instrument.engine == nullptr || index < 0 || index >= kBankSize) {
        text[0] = 0;
        return false;
    }
    copyText(text, instrument.engine->bank[index].name, maxChars);
    return true;
}

}  // namespace fennomar
