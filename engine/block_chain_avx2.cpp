// The block chain's lane passes in AVX2 registers. Built with -mavx2 (no FMA: the arithmetic
// stays that of the baseline); chosen only after the processor reported AVX2.
#include "dsp/avx2_unit.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_chain_pipeline.h"

#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

namespace {

// The AVX2 forms of the sweep's weights, the clipper and the scanner.
using PassesAvx2 = chainlanes::LanePasses<Avx2Tag, sweepWeightsAvx2, saturateLanesAvx2, scanRunBothTapsAvx2>;

}  // namespace

const ChainLanes kChainLanesAvx2 = chainlanes::lanesOf<PassesAvx2>();

void renderChainAvx2(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute) {
    ChainPipeline<PassesAvx2>::render(c, left, right, frames, delayRoute, scanRoute);
}

}  // namespace fennomar
