#include "program/program_record.h"

#include <cstring>

namespace fennomar {

const char kEffectName[] = "qel417(Fennomar)";

bool isValidRecord(const ProgramRecord& record) {
    return record.recordSize == kRecordSize && record.formatVersion == kFormatVersion &&
           record.recordSizeCheck == ~record.recordSize &&
           std::memcmp(record.productTag, kEffectName, kTagCompareLength) == 0;
}

void stampHeader(ProgramRecord& record) {
    record.formatVersion = kFormatVersion;
    std::memset(record.productTag, 0, sizeof record.productTag);
    std::memcpy(record.productTag, kEffectName, sizeof kEffectName);
    record.recordSize = kRecordSize;
    record.recordSizeCheck = ~kRecordSize;
}

}  // namespace fennomar
