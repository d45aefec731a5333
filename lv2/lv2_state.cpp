// The state interface: the bank (the sixteen 328-byte records, as in the VST 2.4 bank chunk)
// under one key, the current program under another, and the control values that run last
// applied under a third (optional on restore). Restore checks what it takes before it changes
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
        int32_t program = 0;
        if (copyBankAndProgram(self->core, &bank, &program) != kBankBytes) return LV2_STATE_ERR_UNKNOWN;
        float seen[kSeenCount];
        for (int32_t i = 0; i < kSeenCount; ++i) seen[i] = self->seen[i].load(std::memory_order_relaxed);
        LV2_State_Status status = store(state, self->bankKey, bank, kBankBytes, self->chunkType, kStateFlags);
        if (status == LV2_STATE_SUCCESS)
            status = store(state, self->programKey, &program, sizeof program, self->intType, kStateFlags);
        if (status == LV2_STATE_SUCCESS)
            status = store(state, self->portsKey, seen, sizeof seen, self->chunkType, kStateFlags);
        return status;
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
        // The seen values, where the state has them whole; otherwise the next run takes the
        // ports as they are.
        size_t seenSize = 0;
        uint32_t seenType = 0;
        const void* seen = retrieve(state, self->portsKey, &seenSize, &seenType, &valueFlags);
        const bool withSeen = seen != nullptr && seenType == self->chunkType && seenSize == sizeof self->restoredSeen;
        if (restoreState(self->core, bank, kBankBytes, false) == 0) return LV2_STATE_ERR_UNKNOWN;
        selectProgram(self->core, index);
        if (withSeen) std::memcpy(self->restoredSeen, seen, sizeof self->restoredSeen);
        self->followPorts = !withSeen;
        self->seenRestored.store(1, std::memory_order_release);
        return LV2_STATE_SUCCESS;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

}  // namespace

const LV2_State_Interface kLv2StateInterface = {save, restore};

}  // namespace fennomar
