// The block chain's lane passes in AVX2 registers. Built with -mavx2 (no FMA: the arithmetic
// stays that of the baseline); chosen only after the processor reported AVX2.
#include "dsp/avx2_unit.h"
#include "engine/block_chain_lanes.h"
#include "engine/block_chain_pipeline.h"

#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

const ChainLanes kChainLanesAvx2 =
    chainlanes::lanesOf<Avx2Tag>(sweepWeightsAvx2, saturateLanesAvx2, scanRunBothTapsAvx2);

namespace {

// The pipeline's passes: the scanner's AVX2 form (eight loads from the line's linear copy).
struct PassesAvx2 : chainlanes::LanePasses<Avx2Tag, 4, 8> {
    static void scanBothTaps(ScannerRun& r, float* buffer, int32_t count, const int32_t* tap, const float* weight,
                             const float* next) {
        scanRunBothTapsAvx2(r, buffer, count, tap, weight, next);
    }
};

}  // namespace

void renderChainAvx2(ChainRuns& c, float* left, float* right, int32_t frames, Route delayRoute, Route scanRoute) {
    ChainPipeline<PassesAvx2>::render(c, left, right, frames, delayRoute, scanRoute);
}

}  // namespace fennomar
