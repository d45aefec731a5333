// The developer file: "debug.txt" in the library's folder, read into the current program.
#pragma once

#include <cstdint>

#include "instrument/instrument.h"

namespace fennomar {

// The control-event callback: on a left release on the title (kTitleId, kLeftRelease) reads
// the developer file next to the library into the current program and re-applies it. Every
// other event, a missing file or a null instrument changes nothing. User-interface thread.
void loadDeveloperFile(Instrument* instrument, int32_t id, uint32_t message);

// The same, answering whether the file was read into the current program (for callers that
// pass the changed record on).
bool readDeveloperFile(Instrument* instrument, int32_t id, uint32_t message);

}  // namespace fennomar
