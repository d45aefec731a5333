// The block chain in AVX-512 registers. Built with -mavx512f -mavx512vl -mavx512dq (no FMA: the
// arithmetic stays that of the baseline); chosen only after the processor reported those
// features.
#include "dsp/avx512_unit.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_chain_pipeline.h"

#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

namespace {

// The AVX-512 forms: the sweep's weights, the clipper with its held entries and the scanner by
// backward runs.
using PassesAvx512 = chainlanes::LanePasses<Avx512Tag, sweepWeightsAvx512, saturateLanesAvx512, scanRunBothTapsAvx512>;

}  // namespace

void renderChainAvx512(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute) {
    ChainPipeline<PassesAvx512>::render(c, left, right, frames, delayRoute, scanRoute);
}

const ChainLanes kChainLanesAvx512 = chainlanes::lanesOf<PassesAvx512>();

}  // namespace fennomar
