// The processor features that choose between the lane paths (same bits on every path).
#pragma once

namespace fennomar {

// Whether the processor has AVX2: read once when the library loads, never on the audio thread.
extern const bool kProcessorHasAvx2;

// Whether the processor has AVX-512 F, VL and DQ (and the system keeps their registers): read
// once when the library loads, never on the audio thread.
extern const bool kProcessorHasAvx512;

}  // namespace fennomar
