// What the host reads, displays and automates of the six parameters.
#include <cmath>

#include "shell/editor_factory.h"
#include "shell/qel_vst.h"
#include "shell/text_copy.h"

namespace fennomar {

namespace {

bool isParamIndex(const Instrument& instrument, int32_t index) {
    return index >= 0 && index < instrument.numParams && index < kParamCount;
}

}  // namespace

float qelVst::getParameter(int32_t index) {
    if (index == cachedParam) {
        cachedParam = -1;
        return cachedValue;
    }
    cachedParam = index;
    cachedValue = paramText(instrument, index, cachedText);
    if (isParamIndex(instrument, index)) instrument.paramValues[index] = cachedValue;
    return cachedValue;
}

void qelVst::getParameterDisplay(int32_t index, char* text) {
    if (index == cachedParam) {
        cachedParam = -1;
    } else {
        cachedParam = index;
        cachedValue = paramText(instrument, index, cachedText);
    }
    copyText(text, cachedText, instrument.paramTextLength);
}

void qelVst::getParameterName(int32_t index, char* text) {
    if (index < 0 || index >= instrument.numParams) {
        text[0] = 0;
        return;
    }
    copyText(text, instrument.nameTable[paramNameEntry(index)], instrument.paramTextLength);
}

void qelVst::getParameterLabel(int32_t index, char* text) {
    if (index < 0 || index >= instrument.numParams) {
        text[0] = 0;
        return;
    }
    copyText(text, instrument.nameTable[paramLabelEntry(index)], instrument.paramTextLength);
}

void qelVst::setParameter(int32_t index, float value) {
    // Never waits for another writer (hosts automate from the audio thread): see applyParameter.
    applyParameter(instrument, static_cast<uint32_t>(index), value);
    cachedParam = -1;  // a value or text computed before the change is not answered after it
    if (!isParamIndex(instrument, index)) return;
    const float held = instrument.paramValues[index];
    // A NaN on either side counts as equal: nothing is stored or marked.
    if (std::isnan(value) || std::isnan(held) || value == held) return;
    instrument.paramValues[index] = value;
    for (ControlNode* control = instrument.controls; control != nullptr; control = control->next)
        if (control->id == index) control->dirty = 1;
}

void qelVst::refreshParamValues() {
    for (int32_t j = 0; j < instrument.numParams && j < kParamCount; ++j)
        instrument.paramValues[j] = paramText(instrument, j, instrument.scratchText);
}

}  // namespace fennomar
