// The sixteen-tap scanned delay: its setup and its processing.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/processor_path.h"

namespace fennomar {

constexpr int kScannerTaps = 16;

struct Scanner {
    float* line;                 // owned delay line, trunc(preparedRate * 0.2) entries
    float scanPhase;             // sweep position, 0 <= scanPhase < scanPeriod
    float scanPeriod;            // where the sweep wraps: 1.0
    float scanIncrement;         // sweep advance per frame; after prepare 0 <= scanIncrement < scanPeriod
    float preparedRate;          // rate the line was sized for; 0 = inactive
    int32_t lineLength;          // entries in use; positions wrap here
    int32_t tapBase;             // delay of tap 0, frames
    int32_t writeIndex;          // write position, moves downwards
    int32_t taps[kScannerTaps];  // tap delays, frames, each below lineLength
    float scanRate;              // sweep rate, Hz
    float baseDelay;             // delay of tap 0, units of 2 ms
    float depth;                 // spread of the taps, units of 2 ms
    float wetMix;                // share of the tapped signal, -1 .. 1
    int32_t lineCapacity;        // entries allocated in line
};

// The line that a setup works with: the scanner's own, or a fresh cleared one that a rate
// setup allocated and puts in place before the setup is made current.
struct ScannerLine {
    float* line;
    int32_t capacity;
    bool fresh;  // cleared and not yet read by the audio thread
};

inline ScannerLine ownLine(const Scanner& scanner) { return ScannerLine{scanner.line, scanner.lineCapacity, false}; }

// Entries of the line for rate r: trunc(r * 0.2), 200 ms (0 below 5 Hz, or for rate 0).
int32_t scannerLineEntries(float sampleRate);

// Whether a rate setup for sampleRate must bring a fresh line: the scanner has none of the
// rate's size, or it sounds with one at another rate (whose contents must not carry over). An
// inactive scanner's line of the right size is cleared in place when it is next made active.
bool needsFreshLine(const Scanner& scanner, float sampleRate);

// A fresh cleared line for sampleRate (scannerLineEntries entries; null for none or when it
// could not be allocated). Allocates; never on the audio thread.
float* allocateScannerLine(float sampleRate);

// Puts line (capacity entries, or null) in place of the scanner's and returns the replaced
// one for release. Under the engine exclusion, followed by a setup made against that line.
float* replaceScannerLine(Scanner& scanner, float* line, int32_t capacity);

// What prepare computes for a rate and the settings: built by a writer outside the engine
// exclusion, made current by applyScannerSetup under it.
struct ScannerSetup {
    bool active;  // false: the stage becomes inactive
    float preparedRate;
    int32_t lineLength;
    int32_t tapBase;
    int32_t taps[kScannerTaps];
    float scanIncrement;  // already brought into 0 <= scanIncrement < 1
    float scanRate;       // the settings as the setup leaves them
    float depth;
    float wetMix;
};

// Inactive, no line, construction defaults of the settings left to the caller.
void initScanner(Scanner& scanner);

// Plans prepare for scanner with the given sweep rate (Hz) and depth (units of 2 ms) at
// sampleRate, on line. A scanner that starts anew (its rate differs from the one it is
// prepared for, or it is inactive) needs a cleared line: a fresh one, or its own one cleared
// here, which an inactive scanner's processing does not read. Reads only fields that the
// audio thread does not write. Allocates nothing: the audio thread may call it. Without a line
// of the rate's size (a failed allocation) the stage stays inactive.
void planScanner(const Scanner& scanner, float scanRate, float depth, float sampleRate, const ScannerLine& line,
                 ScannerSetup& setup);

// Makes setup current: settings, used length, taps and sweep; a write position beyond the new
// length restarts at 0 and the sweep phase is kept in range. Under the engine exclusion: some
// hundred bytes.
void applyScannerSetup(Scanner& scanner, const ScannerSetup& setup);

// Sizes the line for rate r, fixes lineLength, taps and sweep (a fresh line when
// needsFreshLine, then planScanner with the scanner's own settings and applyScannerSetup).
// Allocates; never called on the audio thread.
// Guarantees for the processing while preparedRate is not 0: line holds lineCapacity >=
// lineLength >= 1 entries, 0 <= writeIndex < lineLength, 0 <= taps[t] < lineLength, and
// 0 <= scanPhase < scanPeriod with 0 <= scanIncrement < scanPeriod. A negative sweep rate (a
// negative lfoRate) is held as the equivalent forward step scanRate / r + scanPeriod, so the
// single subtraction of scanPeriod after each advance keeps the phase in range.
// A rate below 5 Hz (no line entry) or a failed allocation leaves the stage inactive.
void prepare(Scanner& scanner, float sampleRate);

// Releases the line; the stage becomes inactive.
void releaseScanner(Scanner& scanner);

// Delays count samples of buffer in place. Audio thread.
void process(Scanner& scanner, float* buffer, int32_t count);

// The scanner followed frame by frame through a sub-block, for renderers that run several
// stages in one loop; process() is this too. The sweep does not depend on the signal, so
// sweep() works out the tap number and both crossfade weights of up to kScannerRun frames at
// once (the cosines in lanes); step() then delays one frame. on is false while the stage is
// off.
constexpr int32_t kScannerRun = 256;

struct ScannerRun {
    float* line;
    int32_t length;
    int32_t taps[kScannerTaps];
    float wet, dry;
    int32_t write;
    bool on;
};

ScannerRun startRun(Scanner& scanner);

// For frames 0 .. count - 1 (count <= kScannerRun) from the scanner's sweep position on:
// tap[i] = m, weight[i] = (1 + cos(pi f)) x 0.5 of tap m and next[i] = (1 + cos(pi (m + 1 - b)))
// x 0.5 of tap m + 1; advances the sweep position past them. sweepPhase and sweepWeights
// are its two halves, for renderers that advance the sweep inside a loop of their own.
void sweep(Scanner& scanner, int32_t count, int32_t* tap, float* weight, float* next);

// One frame's advance of the sweep position. The sweep wraps both ways: a negative increment
// (negative lfoRate) runs it backwards. Tag: the unit's (dsp/guards.h), for the block chain's
// AVX units.
template <class Tag = BaselineTag>
inline float sweepPhase(float phase, float increment, float period) {
    phase += increment;
    if (phase >= period)
        phase -= period;
    else if (phase < 0.0f)
        phase += period;
    return phase;
}

// Where sweepPhase leaves phase after frames >= 0 advances, the same bits as frames calls, in
// a number of steps that grows with the binades the sweep crosses, not with frames. For the
// scanner's own sweep (period 1, 0 <= increment < 1, 0 <= phase < 1); anything else advances
// frame by frame.
float sweepPhaseAfter(float phase, float increment, float period, int64_t frames);

// sweep's tap numbers and weights from the sweep positions of count <= kScannerRun frames.
// Returns whether every tap number lies in 0 .. 14, so that both taps m and m + 1 sound. The
// same bits in every form: the baseline form runs on every processor, the AVX2 and AVX-512 forms
// only where the processor has them; sweepWeights takes the form of the path in use (Scalar: the
// baseline form).
bool sweepWeights(const float* phases, int32_t count, int32_t* tap, float* weight, float* next);
bool sweepWeightsBaseline(const float* phases, int32_t count, int32_t* tap, float* weight, float* next);
bool sweepWeightsAvx2(const float* phases, int32_t count, int32_t* tap, float* weight, float* next);
bool sweepWeightsAvx512(const float* phases, int32_t count, int32_t* tap, float* weight, float* next);
using SweepWeightsForm = bool (*)(const float* phases, int32_t count, int32_t* tap, float* weight, float* next);
extern const PathForms<SweepWeightsForm> kSweepWeightForms;

inline float step(ScannerRun& r, float x, int32_t m, float weight, float next) {
    r.line[r.write] = x;
    // Tap t: the input taps[t] frames ago, the line index reduced once at its length.
    auto tap = [&r](int32_t t) {
        int32_t index = r.write + r.taps[t];
        if (index >= r.length) index -= r.length;
        return r.line[index];
    };
    // Taps outside 0 .. 15 contribute nothing; the index is kept inside for the read.
    const bool first = m >= 0 && m < kScannerTaps, second = m >= -1 && m < kScannerTaps - 1;
    float s = first ? weight * tap(first ? m : 0) : 0.0f;
    const float added = s + next * tap(second ? m + 1 : 0);
    s = second ? added : s;
    r.write = r.write - 1 < 0 ? r.length - 1 : r.write - 1;
    return r.dry * x + s * r.wet;
}

// step() over count <= kScannerRun frames of buffer in place for a run in which both taps m
// and m + 1 sound on every frame (every tap[n] lies in 0 .. 14) on a line of at most
// kScannerLinearLine entries: the reads of the run go to a linear copy of the line's history
// followed by the run's inputs (frame n, tap delay d reads the input d frames before frame n),
// several frames at a time with the same bits. The baseline form runs on every processor, the
// AVX2 form (eight loads from the copy) and the AVX-512 form (backward runs where sixteen frames
// share a tap) only where the processor has them; scanRunBothTaps takes the form of the path in
// use (Scalar: the baseline form).
constexpr int32_t kScannerLinearLine = 512;
void scanRunBothTaps(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                     const float* next);
void scanRunBothTapsBaseline(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                             const float* next);
void scanRunBothTapsAvx2(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                         const float* next);
void scanRunBothTapsAvx512(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                           const float* next);
using ScanBothTapsForm = void (*)(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                                  const float* next);
extern const PathForms<ScanBothTapsForm> kScanBothTapsForms;

// scannerHistory and scannerCommit are out of line, built for the baseline: the AVX units call
// them too, and an inline copy built there could be the one the linker keeps.
// The linear copy for a run of count frames: history[count - 1 + k] holds the input k frames
// before the run's first (k = -(count - 1) .. length - 1), the run's inputs in reverse order
// first; what the line holds beyond its write position comes after them.
void scannerHistory(const ScannerRun& r, const float* buffer, int32_t count, float* history);

// The line after the run: slot write - (count - 1) + k holds history[k] for the latest
// length writes, and the write position has moved down by count.
void scannerCommit(ScannerRun& r, const float* history, int32_t count);

inline void finishRun(const ScannerRun& r, Scanner& scanner) {
    if (r.on) scanner.writeIndex = r.write;
}

}  // namespace fennomar
