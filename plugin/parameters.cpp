// Parameter values, texts and names, and the editor's knob edits.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "layout/pointer.h"
#include "plugin/editor_hooks.h"
#include "plugin/plugin_core.h"
#include "plugin/repaint.h"
#include "tone/parameter_application.h"

namespace fennomar {

namespace {

bool isParamIndex(const Instrument& instrument, int32_t index) {
    return index >= 0 && index < instrument.numParams && index < kParamCount;
}

}  // namespace

void setParam(PluginCore& core, int32_t index, float value) {
    Instrument& instrument = core.instrument;
    // Never waits for another writer (hosts automate from the audio thread): see applyParameter.
    applyParameter(instrument, static_cast<uint32_t>(index), value);
    if (!isParamIndex(instrument, index)) return;
    const float held = instrument.paramValues[index];
    // A NaN on either side counts as equal: nothing is stored or marked.
    if (std::isnan(value) || std::isnan(held) || value == held) return;
    instrument.paramValues[index] = value;
    for (ControlNode* control = instrument.controls; control != nullptr; control = control->next)
        if (control->id == index) control->dirty = 1;
    // Only flags: the view notices them within a frame (setParam may run on the audio thread).
    noteEditorChange(instrument);
}

float paramValue(PluginCore& core, int32_t index, char* text) {
    Instrument& instrument = core.instrument;
    const float value = paramText(instrument, index, text);
    if (isParamIndex(instrument, index)) instrument.paramValues[index] = value;
    return value;
}

const char* paramName(const PluginCore& core, int32_t index) {
    const Instrument& instrument = core.instrument;
    return isParamIndex(instrument, index) ? instrument.nameTable[paramNameEntry(index)] : "";
}

const char* paramLabel(const PluginCore& core, int32_t index) {
    const Instrument& instrument = core.instrument;
    return isParamIndex(instrument, index) ? instrument.nameTable[paramLabelEntry(index)] : "";
}

void beginControlEdit(PluginCore& core, int32_t index) {
    const EditSink& sink = core.editSink;
    if (sink.beginEdit != nullptr && isParamIndex(core.instrument, index)) sink.beginEdit(sink.context, index);
}

void editControl(PluginCore& core, ControlNode* control, float x) {
    if (core.engineReady.load() == 0 || control == nullptr) return;
    Instrument& instrument = core.instrument;
    applyControlValue(instrument, control, x);
    const int32_t index = control->id;
    const EditSink& sink = core.editSink;
    if (sink.performEdit != nullptr && isParamIndex(instrument, index))
        sink.performEdit(sink.context, index, instrument.paramValues[index].load());
    invalidateEditor(instrument);
}

void endControlEdit(PluginCore& core, int32_t index) {
    const EditSink& sink = core.editSink;
    if (sink.endEdit != nullptr && isParamIndex(core.instrument, index)) sink.endEdit(sink.context, index);
}

namespace {

// The number that the text of parameter index (0..5) shows for value; 0 without an engine,
// whose texts are empty.
long shownAt(PluginCore& core, int32_t index, float value) {
    const ToneEngine* engine = core.instrument.engine;
    return engine != nullptr ? shownParameter(*engine, static_cast<uint32_t>(index), value) : 0;
}

}  // namespace

void paramTextFor(PluginCore& core, int32_t index, float value, char* text) {
    // The texts read the filters' designs: no writer changes them meanwhile.
    Writing writing(core.instrument);
    const float limited = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
    paramTextAt(core.instrument, index, limited, text);
}

bool paramValueFor(PluginCore& core, int32_t index, const char* text, float* value) {
    if (text == nullptr || value == nullptr || !isParamIndex(core.instrument, index)) return false;
    char* end = nullptr;
    const long wanted = std::strtol(text, &end, 10);
    if (end == text) return false;
    while (*end == ' ') ++end;
    if (*end != 0) return false;
    Writing writing(core.instrument);
    // Every text grows with the value: the smallest value that shows at least the number asked
    // for, by bisection over 0..1.
    float low = 0.0f;
    float high = 1.0f;
    const long atLow = shownAt(core, index, low);
    if (atLow > wanted || shownAt(core, index, high) < wanted) return false;
    if (atLow == wanted) high = low;
    for (int step = 0; step < 64 && high - low > 0.0f; ++step) {
        const float middle = low + (high - low) * 0.5f;
        if (middle <= low || middle >= high) break;
        if (shownAt(core, index, middle) >= wanted)
            high = middle;
        else
            low = middle;
    }
    if (shownAt(core, index, high) != wanted) return false;
    *value = high;
    return true;
}

}  // namespace fennomar
