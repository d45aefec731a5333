// Program selection, program names and the state chunks.
#include "plugin/text_copy.h"
#include "shell/qel_vst.h"

namespace fennomar {

// An index outside the bank returns before anything changes, so the core and curProgram stay in
// step. The cache is emptied after the switch, since the next getParameter for the cached index
// would otherwise answer with the previous program's value.
void qelVst::setProgram(int32_t program) {
    if (program < 0 || program >= kBankSize) return;
    selectProgram(core, program);
    curProgram = program;
    cachedParam = -1;
}

void qelVst::getProgramName(char* name) { programName(core, currentProgram(core), name, vst::kMaxProgNameLen); }

bool qelVst::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
    return programName(core, index, text, vst::kMaxProgNameLen);
}

int32_t qelVst::getChunk(void** data, bool isPreset) { return copyState(core, data, isPreset); }

int32_t qelVst::setChunk(void* data, int32_t byteSize, bool isPreset) {
    const int32_t taken = restoreState(core, data, byteSize, isPreset);
    // Emptied whatever restoreState returned: at worst one value is computed again.
    cachedParam = -1;
    return taken;
}

}  // namespace fennomar
