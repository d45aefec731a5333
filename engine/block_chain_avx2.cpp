// The block chain's lane passes in AVX2 registers. Built with -mavx2 (no FMA: the arithmetic
// stays that of the baseline); chosen only after the processor reported AVX2.
#include "dsp/avx2_unit.h"
#include "engine/block_chain_lanes.h"

#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

const ChainLanes kChainLanesAvx2 =
    chainlanes::lanesOf<Avx2Tag>(sweepWeightsAvx2, saturateLanesAvx2, scanRunBothTapsAvx2);

}  // namespace fennomar
