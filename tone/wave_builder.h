// Single-cycle wave tables drawn from a program's wave components, by a writer outside the
// engine exclusion into a table that the audio thread is not reading. Adding a component
// works in a scratch array: the caller's (then nothing is allocated, so a parameter change
// made on the audio thread between blocks allocates nothing) or, without one, a temporary
// array of its own.
#pragma once

#include <cstdint>

#include "program/program_record.h"

namespace fennomar {

enum class WaveMode : uint8_t {
    Clear,      // entries 0 .. n-1 become 0
    Add,        // the component's segments are added into entries 0 .. n-1
    Normalise,  // entries 0 .. n-1 are scaled so that the largest magnitude becomes 0.95
};

constexpr int32_t kMaxSegments = 30;
// HarmonicStack draws at most this many sines per segment, however large p3 is, so that a
// hostile record cannot hold the calling thread for billions of iterations. The worst program
// change, all four components stacks at the bound, draws 4 x 512 sines per table entry: at
// 192 kHz (1920 entries per wave) that takes about 20 ms on the calling thread for ordinary
// arguments and about 90 ms for sine arguments of 10^6 and more, whose reduction is the slow
// part (the exclusion benchmark's heaviest program change measures it).
constexpr int32_t kMaxStackSines = 512;
constexpr int kPulseParts = 7;

// Entries of the scratch array that adding a component into a table of n entries uses: room
// for the longest segment, S + n div S < n + kMaxSegments.
constexpr int32_t waveScratchEntries(int32_t n) { return n + kMaxSegments; }

// One step of building a table of n entries. An absent table, n <= 0, or Add without a
// component does nothing. scratch, when given, holds waveScratchEntries(n) floats.
void buildWave(WaveMode mode, int32_t n, float* table, const WaveComponent* component = nullptr,
               float* scratch = nullptr);

// Multiplies both ends of the table by a raised-cosine ramp of trunc(n * 0.005 * percent)
// entries each. percent 0 or below leaves the table as it is.
void applyWindow(int32_t n, float* table, int8_t percent);

// Wave A: clear, add components 0, 1, 2, window with the window byte (the program's own
// unless given), normalise.
void buildCarrierWave(const ProgramRecord& program, int8_t window, int32_t n, float* table, float* scratch = nullptr);
inline void buildCarrierWave(const ProgramRecord& program, int32_t n, float* table, float* scratch = nullptr) {
    buildCarrierWave(program, program.window, n, table, scratch);
}

// Wave B: clear, add component 3; no window, no normalisation.
void buildModulatorWave(const ProgramRecord& program, int32_t n, float* table, float* scratch = nullptr);

// Number of segments a component is drawn in: |repeats|, 0 gives 1, at most 30.
int32_t segmentCount(int8_t repeats);

// Length of segment s of S in a table of n entries: n div S, the last one takes the rest.
int32_t segmentLength(int32_t n, int32_t segments, int32_t s);

// Entries that each of the seven parts of a pulse shape (rise, high, fall, zero, negative
// fall, low, return) occupies in a segment of w entries. Returns false when the seven
// durations sum to 0, in which case the shape adds nothing.
bool pulsePartLengths(const WaveComponent& component, int32_t w, int32_t lengths[kPulseParts]);

}  // namespace fennomar
