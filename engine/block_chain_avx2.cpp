// The block chain's lane passes in AVX2 registers. Built with -mavx2 (no FMA: the arithmetic
// stays that of the baseline); chosen only after the processor reported AVX2.
#include "engine/block_chain_lanes.h"

#include "dsp/scanner.h"

#if !defined(__AVX2__)
#error "this unit is built with -mavx2"
#endif

namespace fennomar {

namespace {
struct Avx2Tag {};
}  // namespace

const ChainLanes kChainLanesAvx2 = chainlanes::lanesOf<Avx2Tag>(sweepWeightsAvx2);

}  // namespace fennomar
