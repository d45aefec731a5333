// The sixteen-tap scanned delay: its setup and its processing.
#pragma once

#include <cstdint>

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

// Inactive, no line, construction defaults of the settings left to the caller.
void initScanner(Scanner& scanner);

// Sizes the line for rate r, fixes lineLength, taps and sweep. Allocates; never called on
// the audio thread.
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

}  // namespace fennomar
