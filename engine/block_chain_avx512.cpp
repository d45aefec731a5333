// The block chain's lane passes in AVX-512 registers. Built with -mavx512f -mavx512vl
// -mavx512dq (no FMA: the arithmetic stays that of the baseline); chosen only after the
// processor reported those features.
#include "dsp/avx512_unit.h"
#include "engine/block_chain_lanes.h"

#include "dsp/scanner.h"

namespace fennomar {

const ChainLanes kChainLanesAvx512 = chainlanes::lanesOf<Avx512Tag>(sweepWeightsAvx512);

}  // namespace fennomar
