// What the host reads, displays and automates of the six parameters, with the one-shot cache
// that answers a value or text just computed once more without computing it again.
#include "plugin/text_copy.h"
#include "shell/qel_vst.h"

namespace fennomar {

float qelVst::getParameter(int32_t index) {
    if (index == cachedParam) {
        cachedParam = -1;
        return cachedValue;
    }
    cachedParam = index;
    cachedValue = paramValue(core, index, cachedText);
    return cachedValue;
}

void qelVst::getParameterDisplay(int32_t index, char* text) {
    if (index == cachedParam) {
        cachedParam = -1;
    } else {
        cachedParam = index;
        cachedValue = paramText(core.instrument, index, cachedText);
    }
    copyText(text, cachedText, core.instrument.paramTextLength);
}

void qelVst::getParameterName(int32_t index, char* text) {
    copyText(text, paramName(core, index), core.instrument.paramTextLength);
}

void qelVst::getParameterLabel(int32_t index, char* text) {
    copyText(text, paramLabel(core, index), core.instrument.paramTextLength);
}

void qelVst::setParameter(int32_t index, float value) {
    setParam(core, index, value);
    cachedParam = -1;  // a value or text computed before the change is not answered after it
}

}  // namespace fennomar
