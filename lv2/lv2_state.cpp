// The state interface: the bank (the sixteen 328-byte records, as in the VST 2.4 bank chunk)
// under one key and the current program under another. Restore checks both before it changes
// anything; it may come on any thread but the audio thread, where the core's writers keep the
// engine exclusion.
#include <cstring>

#include "lv2/lv2_adapter.h"
#include "lv2/lv2_instance.h"

namespace fennomar {

namespace {

constexpr int32_t kBankBytes = kRecordSize * kBankSize;
constexpr uint32_t kStateFlags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t /*flags*/,
                      const LV2_Feature* const* /*features*/) {
    try {
        auto* self = static_cast<Lv2Instance*>(handle);
        void* bank = nullptr;
        if (copyState(self->core, &bank, false) != kBankBytes) return LV2_STATE_ERR_UNKNOWN;
        const int32_t program = currentProgram(self->core);
        LV2_State_Status status = store(state, self->bankKey, bank, kBankBytes, self->chunkType, kStateFlags);
        if (status != LV2_STATE_SUCCESS) return status;
        return store(state, self->programKey, &program, sizeof program, self->intType, kStateFlags);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         uint32_t /*flags*/, const LV2_Feature* const* /*features*/) {
    try {
        auto* self = static_cast<Lv2Instance*>(handle);
        size_t bankSize = 0;
        size_t programSize = 0;
        uint32_t bankType = 0;
        uint32_t programType = 0;
        uint32_t valueFlags = 0;
        const void* bank = retrieve(state, self->bankKey, &bankSize, &bankType, &valueFlags);
        const void* program = retrieve(state, self->programKey, &programSize, &programType, &valueFlags);
        if (bank == nullptr || program == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
        if (bankType != self->chunkType || programType != self->intType) return LV2_STATE_ERR_BAD_TYPE;
        if (bankSize != static_cast<size_t>(kBankBytes) || programSize != sizeof(int32_t)) return LV2_STATE_ERR_UNKNOWN;
        int32_t index = 0;
        std::memcpy(&index, program, sizeof index);
        if (index < 0 || index >= kBankSize) return LV2_STATE_ERR_UNKNOWN;
        if (restoreState(self->core, bank, kBankBytes, false) == 0) return LV2_STATE_ERR_UNKNOWN;
        selectProgram(self->core, index);
        self->portsFollowState = 1;
        return LV2_STATE_SUCCESS;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

}  // namespace

const LV2_State_Interface kLv2StateInterface = {save, restore};

}  // namespace fennomar
