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
        // The program is derived outside the exclusion and made current under it.
        Writing writing(instrument);
        applyProgram(instrument, program);
        curProgram = program;
        instrument.currentProgram = program;
        cachedParam = -1;
        refreshParamValues();
    }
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
    // A copy, so that the host can read it while the audio thread plays on. Only the current
    // record is written by the audio thread (controllers 20 and 21): it is copied under the
    // exclusion; the writing keeps every other writer away from the rest of the bank.
    Writing writing(instrument);
    const int32_t current = instrument.currentProgram;
    const ProgramRecord* bank = instrument.engine->bank;
    *data = chunkCopy;
    if (isPreset) {
        EngineChange copy(busy);
        std::memcpy(&chunkCopy[0], &bank[current], kRecordSize);
        return kRecordSize;
    }
    for (int32_t k = 0; k < kBankSize; ++k)
        if (k != current) std::memcpy(&chunkCopy[k], &bank[k], kRecordSize);
    {
        EngineChange copy(busy);
        std::memcpy(&chunkCopy[current], &bank[current], kRecordSize);
    }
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
        // The audio thread reads only the current record: that copy (328 bytes) is made under
        // the exclusion, the others only keep the other writers away. A new record for the
        // current program is heard at once: it is applied anew, as a program change applies its
        // record (the same bytes again leave the engine as it is), derived outside the
        // exclusion and made current together with the copy.
        Writing writing(instrument);
        for (int32_t k = 0; k < records && first + k < kBankSize; ++k) {
            const int32_t slot = first + k;
            const unsigned char* record = bytes + static_cast<size_t>(k) * kRecordSize;
            if (slot != instrument.currentProgram) {
                std::memcpy(&instrument.engine->bank[slot], record, kRecordSize);
                continue;
            }
            ProgramRecord incoming;
            std::memcpy(&incoming, record, kRecordSize);
            const ProgramRecord held = copyCurrentRecord(instrument);
            const bool changed = std::memcmp(&held, &incoming, kRecordSize) != 0;
            ProgramBuild build{};
            if (changed) planCurrentProgram(instrument, incoming, build);
            {
                EngineChange change(busy);
                storeRecord(instrument.engine->bank[slot], incoming);
                if (changed) commitProgram(*instrument.engine, build);
            }
            if (changed) releaseProgram(build);
        }
    }
    cachedParam = -1;
    refreshParamValues();
    requestFullRepaint(true);
    return accepted ? byteSize : 0;
}

}  // namespace fennomar
