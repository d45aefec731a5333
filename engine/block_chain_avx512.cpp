// The block chain's lane passes in AVX-512 registers. Built with -mavx512f -mavx512vl
// -mavx512dq (no FMA: the arithmetic stays that of the baseline); chosen only after the
// processor reported those features.
#include "engine/block_chain_lanes.h"

#include "dsp/scanner.h"

#if !defined(__AVX512F__)
#error "this unit is built with -mavx512f"
#endif

namespace fennomar {

namespace {
struct Avx512Tag {};
}  // namespace

const ChainLanes kChainLanesAvx512 = chainlanes::lanesOf<Avx512Tag>(sweepWeightsAvx512);

}  // namespace fennomar
