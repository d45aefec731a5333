// The arctangent soft clipper: a table of the curve, built once at construction, read with
// linear interpolation and extended beyond its end along its last step.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/processor_path.h"

namespace fennomar {

// Entry i of the curve: atan(i / 204.8) x 0.8401314 (size entries).
void buildShaperTable(float* table, int32_t size);

// Clips count samples of buffer in place through table (size entries) at input gain drive;
// does nothing without a table of at least two entries. Audio thread.
void saturate(const float* table, int32_t size, float drive, float* buffer, int32_t count);

// The clipper one frame at a time, for renderers that run several stages in one loop;
// saturate() is this too. on is false without a table of at least two entries.
struct SaturationRun {
    const float* table;
    float drive;
    float last;       // T[M - 1]
    float lastStep;   // T[M - 1] - T[M - 2]
    float scale;      // M
    float lastEntry;  // M - 1
    float inTable;    // M - 2: trunc(u) < M - 2 exactly when u < M - 2, for u >= 0
    int32_t size;
    bool on;
};

inline SaturationRun startRun(const float* table, int32_t size, float drive) {
    if (table == nullptr || size < 2) return SaturationRun{};
    return {table,
            drive,
            table[size - 1],
            table[size - 1] - table[size - 2],
            static_cast<float>(size),
            static_cast<float>(size - 1),
            static_cast<float>(size - 2),
            size,
            true};
}

// Without branches: both readings are formed and one is chosen. A NaN u reads the table at
// index 0, as the conversion toward zero gives, when the table has more than two entries.
inline float step(const SaturationRun& r, float x) {
    const float u = std::fabs(x * r.drive) * 0.15f * r.scale;
    const bool inside = u < r.inTable;
    const int32_t i = static_cast<int32_t>(inside ? u : 0.0f);
    const float within = r.table[i] + (r.table[i + 1] - r.table[i]) * (u - static_cast<float>(i));
    const float beyond = r.last + r.lastStep * (u - r.lastEntry);
    const float y = inside || (u != u && r.size > 2) ? within : beyond;
    return x >= 0.0f ? y : -y;
}

// step() over count samples of in into out (out may be in) with a run that is on, several
// frames at a time with the same bits: the baseline form runs on every processor, the AVX2 form
// (64-bit loads from the table) and the AVX-512 form (the table's first entries in registers)
// only where the processor has them; saturateLanes takes the form of the path in use from the
// table (Scalar: the baseline form).
void saturateLanes(const SaturationRun& r, const float* in, float* out, int32_t count);
void saturateLanesBaseline(const SaturationRun& r, const float* in, float* out, int32_t count);
void saturateLanesAvx2(const SaturationRun& r, const float* in, float* out, int32_t count);
void saturateLanesAvx512(const SaturationRun& r, const float* in, float* out, int32_t count);
using SaturateForm = void (*)(const SaturationRun& r, const float* in, float* out, int32_t count);
extern const PathForms<SaturateForm> kSaturateForms;

}  // namespace fennomar
