/*
 * Checks, stamps and copies sound program records. The stamp and the check use the same constants,
 * so a freshly stamped record passes the check. The copy works on raw bytes, except for four
 * fields that go through writeShared.
 */
#include "program/program_record.h"

#include <cstddef>
#include <cstring>

#include "dsp/shared_field.h"

namespace fennomar {

const char kEffectName[] = "qel417(Fennomar)";

bool isValidRecord(const ProgramRecord& record) {
    // Only the part before the bracket, qel417, is compared, so a tag that differs after it is
    // still accepted.
    return record.recordSize == kRecordSize && record.formatVersion == kFormatVersion &&
           record.recordSizeCheck == ~record.recordSize &&
           std::memcmp(record.productTag, kEffectName, kTagCompareLength) == 0;
}

void stampHeader(ProgramRecord& record) {
    record.formatVersion = kFormatVersion;
    // Clearing first leaves zeros behind the name, whose 16 characters and terminator take 17 of
    // the 32 bytes.
    std::memset(record.productTag, 0, sizeof record.productTag);
    std::memcpy(record.productTag, kEffectName, sizeof kEffectName);
    record.recordSize = kRecordSize;
    record.recordSizeCheck = ~kRecordSize;
}

void storeRecord(ProgramRecord& to, const ProgramRecord& from) {
    auto* target = reinterpret_cast<unsigned char*>(&to);
    const auto* source = reinterpret_cast<const unsigned char*>(&from);
    // The bytes between the shared fields: [0, window), [lfoRate, attack), [pad, end).
    constexpr size_t kWindow = offsetof(ProgramRecord, window);
    constexpr size_t kLfoRate = offsetof(ProgramRecord, lfoRate);
    constexpr size_t kAttack = offsetof(ProgramRecord, attack);
    constexpr size_t kPad = offsetof(ProgramRecord, pad);
    // With window at 76 and attack at 87, the plain copies cover [0, 76), [78, 87) and [89, 328).
    // In another layout they could touch a shared byte.
    static_assert(offsetof(ProgramRecord, modulation) == kWindow + 1 && kLfoRate == kWindow + 2 &&
                      offsetof(ProgramRecord, sustain) == kAttack + 1 && kPad == kAttack + 2,
                  "the shared bytes come in two pairs");
    std::memcpy(target, source, kWindow);
    std::memcpy(target + kLfoRate, source + kLfoRate, kAttack - kLfoRate);
    std::memcpy(target + kPad, source + kPad, sizeof(ProgramRecord) - kPad);
    writeShared(to.window, from.window);
    writeShared(to.modulation, from.modulation);
    writeShared(to.attack, from.attack);
    writeShared(to.sustain, from.sustain);
}

}  // namespace fennomar
