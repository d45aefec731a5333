// The paths as the tests name them: every test that prints a path or runs one test per path
// includes this (one printer for the whole program).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "dsp/processor_path.h"

namespace fennomar {
inline void PrintTo(VoicePath path, std::ostream* out) { *out << pathName(path); }
}  // namespace fennomar

// The test's name for a path: its enumerator.
inline std::string pathTestName(const testing::TestParamInfo<fennomar::VoicePath>& info) {
    static const char* const names[] = {"Automatic", "Scalar", "Baseline", "Avx2", "Avx512"};
    return names[static_cast<int>(info.param)];
}
