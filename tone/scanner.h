// The sixteen-tap scanned delay: setup in scanner_setup.cpp, processing in the effect stages.
#pragma once

#include <cstdint>

namespace fennomar {

constexpr int kScannerTaps = 16;

struct Scanner {
    float* line;            // owned delay line, trunc(preparedRate * 0.2) entries
    float scanPhase;        // sweep position, 0 <= scanPhase < scanPeriod
    float scanPeriod;       // where the sweep wraps: 1.0
    float scanIncrement;    // sweep advance per frame
    float preparedRate;     // rate the line was sized for; 0 = inactive
    int32_t lineLength;     // entries in use; positions wrap here
    int32_t tapBase;        // delay of tap 0, frames
    int32_t writeIndex;     // write position, moves downwards
    int32_t taps[kScannerTaps];  // tap delays, frames, each below lineLength
    float scanRate;         // sweep rate, Hz
    float baseDelay;        // delay of tap 0, units of 2 ms
    float depth;            // spread of the taps, units of 2 ms
    float wetMix;           // share of the tapped signal, -1 .. 1
    int32_t lineCapacity;   // entries allocated in line
};

// Inactive, no line, construction defaults of the settings left to the caller.
void initScanner(Scanner& scanner);

// Sizes the line for rate r, fixes lineLength, taps and sweep. Allocates; never called on
// the audio thread.
void prepare(Scanner& scanner, float sampleRate);

// Releases the line.
void releaseScanner(Scanner& scanner);

// Delays count samples of buffer in place.
void process(Scanner& scanner, float* buffer, int32_t count);

}  // namespace fennomar
