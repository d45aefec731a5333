// Program selection, program names and the state chunks.
#include <atomic>
#include <cstring>

#include "shell/editor_factory.h"
#include "shell/qel_vst.h"
#include "shell/text_copy.h"

namespace fennomar {

namespace {

constexpr int32_t kHeaderSize = 44;  // formatVersion, productTag, recordSize, recordSizeCheck

}  // namespace

void qelVst::requestFullRepaint(bool increment) {
    if (instrument.editorWindow == nullptr) return;
    // An editor may paint on a thread of its own: the count is changed atomically.
    std::atomic_ref<int32_t> owed(instrument.fullRedraw);
    if (increment)
        owed.fetch_add(1);
    else
        owed.store(1);
    invalidateEditor(instrument);
}

void qelVst::setProgram(int32_t program) {
    if (program < 0 || program >= kBankSize) return;
    {
        EngineChange change(busy);
        applyProgram(instrument, program);
        curProgram = program;
        instrument.currentProgram = program;
    }
    cachedParam = -1;
    refreshParamValues();
    requestFullRepaint(false);
}

void qelVst::getProgramName(char* name) {
    if (instrument.engine == nullptr) {
        name[0] = 0;
        return;
    }
    copyText(name, instrument.engine->bank[instrument.currentProgram].name, vst::kMaxProgNameLen);
}

bool qelVst::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
    if (instrument.engine == nullptr || index < 0 || index >= kBankSize) {
        text[0] = 0;
        return false;
    }
    copyText(text, instrument.engine->bank[index].name, vst::kMaxProgNameLen);
    return true;
}

int32_t qelVst::getChunk(void** data, bool isPreset) {
    if (instrument.engine == nullptr) return 0;
    if (isPreset) {
        *data = &instrument.engine->bank[instrument.currentProgram];
        return kRecordSize;
    }
    *data = instrument.engine->bank;
    return kRecordSize * kBankSize;
}

int32_t qelVst::setChunk(void* data, int32_t byteSize, bool isPreset) {
    bool accepted = false;
    if (instrument.engine != nullptr && data != nullptr && byteSize >= kHeaderSize) {
        // Only the header of the first record is examined, and only its bytes are read.
        ProgramRecord header;
        std::memset(&header, 0, sizeof header);
        std::memcpy(&header, data, kHeaderSize);
        accepted = isValidRecord(header);
    }
    if (accepted) {
        const int32_t records = byteSize / kRecordSize;
        const int32_t first = isPreset ? instrument.currentProgram : 0;
        const auto* bytes = static_cast<const unsigned char*>(data);
        EngineChange change(busy);
        bool currentChanged = false;
        for (int32_t k = 0; k < records && first + k < kBankSize; ++k) {
            ProgramRecord& slot = instrument.engine->bank[first + k];
            const unsigned char* record = bytes + static_cast<size_t>(k) * kRecordSize;
            if (first + k == instrument.currentProgram && std::memcmp(&slot, record, kRecordSize) != 0)
                currentChanged = true;
            std::memcpy(&slot, record, kRecordSize);
        }
        // A new record for the current program is heard at once: it is applied anew, as a
        // program change applies its record. The same bytes again leave the engine as it is.
        if (currentChanged) applyProgram(instrument, -1);
    }
    cachedParam = -1;
    refreshParamValues();
    requestFullRepaint(true);
    return accepted ? byteSize : 0;
}

}  // namespace fennomar
