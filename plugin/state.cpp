// State as bytes: the bank or the current program's record.
#include <cstring>

#include "plugin/plugin_core.h"
#include "plugin/repaint.h"

namespace fennomar {

namespace {

constexpr int32_t kHeaderSize = 44;  // formatVersion, productTag, recordSize, recordSizeCheck

}  // namespace

namespace {

int32_t copyRecords(PluginCore& core, void** data, bool preset, int32_t* program) {
    Instrument& instrument = core.instrument;
    if (instrument.engine == nullptr) return 0;
    // A copy, so that the host can read it while the audio thread plays on. Only the current
    // record is written by the audio thread (controllers 20 and 21): it is copied under the
    // exclusion; the writing keeps every other writer away from the rest of the bank and the
    // current program.
    Writing writing(instrument);
    const int32_t current = instrument.currentProgram;
    if (program != nullptr) *program = current;
    const ProgramRecord* bank = instrument.engine->bank;
    *data = core.stateCopy;
    if (preset) {
        EngineChange copy(core.busy);
        std::memcpy(&core.stateCopy[0], &bank[current], kRecordSize);
        return kRecordSize;
    }
    for (int32_t k = 0; k < kBankSize; ++k)
        if (k != current) std::memcpy(&core.stateCopy[k], &bank[k], kRecordSize);
    {
        EngineChange copy(core.busy);
        std::memcpy(&core.stateCopy[current], &bank[current], kRecordSize);
    }
    return kRecordSize * kBankSize;
}

}  // namespace

int32_t copyState(PluginCore& core, void** data, bool preset) { return copyRecords(core, data, preset, nullptr); }

int32_t copyBankAndProgram(PluginCore& core, void** data, int32_t* program) {
    return copyRecords(core, data, false, program);
}

int32_t restoreState(PluginCore& core, const void* data, int32_t byteSize, bool preset) {
    Instrument& instrument = core.instrument;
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
        const int32_t first = preset ? instrument.currentProgram : 0;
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
                EngineChange change(core.busy);
                storeRecord(instrument.engine->bank[slot], incoming);
                if (changed) commitProgram(*instrument.engine, build);
            }
        }
    }
    refreshParamValues(instrument);
    requestFullRepaint(instrument, true);
    return accepted ? byteSize : 0;
}

}  // namespace fennomar
