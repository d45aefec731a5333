// The sixteen factory programs.
#pragma once

#include "program/program_record.h"

namespace fennomar {

// Row k of the factory table as a record: header fields zero, unused bytes zero.
const ProgramRecord& factoryRow(int k);

}  // namespace fennomar
