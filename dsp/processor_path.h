// The processor's paths in one record: its features, the path chosen by itself (and why), the
// path forced by a test or benchmark, and the tables of forms through which every unit with
// more than one form picks the one of the path in use. Every path gives the same bits.
#pragma once

#include <cstdint>

namespace fennomar {

// The paths, lowest first. The product renders with the automatic choice; tests and benchmarks
// may force one.
enum class VoicePath : int {
    Automatic = 0,
    Scalar = 1,    // the voices one lane at a time; the other units in their baseline form
    Baseline = 2,  // the x86-64 SSE2 baseline: the voices in two groups of four lanes
    Avx2 = 3,      // the voices in one group of eight lanes, table reads by loads (no gathers)
    Avx512 = 4,    // eight lanes, mask registers, table reads by loads and 8 x 64-bit gathers (F, VL, DQ)
};

constexpr int kPathCount = 4;  // Scalar .. Avx512, the entries of a table of forms

enum class Vendor : int { Other = 0, Intel = 1, Amd = 2 };  // Amd: also Hygon (the same cores)

// What the processor and the system report, read once when the library loads.
struct ProcessorFeatures {
    bool avx2 = false;
    bool avx512 = false;  // F, VL and DQ, with the system saving their registers
    Vendor vendor = Vendor::Other;
    int family = 0;  // with the extended family added
    int model = 0;   // with the extended model
};

// The record: the features, the highest path allowed (FENNOMAR_PATH_LIMIT in the environment
// lowers it, to show what a processor without a feature does), the automatic choice and its
// reason. Built once when the library loads, before any instance; constant after.
struct ProcessorPaths {
    ProcessorFeatures features;
    VoicePath highest = VoicePath::Baseline;  // the highest path that may run
    VoicePath automatic = VoicePath::Baseline;
    const char* reason = "";  // why automatic is the path it is, a short text
};

const ProcessorPaths& processorPaths();

// The automatic choice for a processor (and the highest path allowed); its reason in reason.
// measure: the short measurement of the paths, for processors that the rule does not know.
VoicePath choosePath(const ProcessorFeatures& features, VoicePath highest, const char** reason,
                     VoicePath (*measure)(VoicePath highest));
// Times each path up to highest on a small fixed workload of the table-reading units and
// returns the fastest (the baseline unless another beats it clearly). Forces each path in turn
// and leaves the last one forced: off the audio thread, before any instance (or in a test).
VoicePath measurePaths(VoicePath highest);

// The path's name as the benchmarks and tests print it ("Scalar", "Baseline", "AVX2", "AVX-512").
const char* pathName(VoicePath path);

// Process-wide, any thread; takes effect from the next sub-block. A path the processor lacks
// (or above the limit) falls back to the automatic choice.
void forceVoicePath(VoicePath path);
bool voicePathAvailable(VoicePath path);
// The path that renders now (never Automatic).
VoicePath voicePathInUse();
// Whether a path is forced (one the processor has); left to itself a unit may take a form of
// its own choice within the path in use.
bool voicePathForced();

// The tag with which the baseline units instantiate the lane templates (the AVX units have tags
// of their own, dsp/avx2_unit.h and dsp/avx512_unit.h).
struct BaselineTag {};

// A unit's forms, one per path from Scalar up. A unit without a form of its own for a path
// names the form of the nearest lower path there (Scalar: the baseline form where the unit has
// no one-lane form).
template <class Form>
struct PathForms {
    const char* unit;
    Form forms[kPathCount];

    Form of(VoicePath path) const { return forms[static_cast<int>(path) - 1]; }
    Form baseline() const { return of(VoicePath::Baseline); }
    Form inUse() const { return of(voicePathInUse()); }
};

}  // namespace fennomar
