// The short measurement of the paths for processors that the rule does not know: each path's
// forms of the table-reading units (the clipper's table, the scanner's taps: one load per
// entry on every path) and of the bounded cosine, on a fixed workload. The voice lanes, which
// stand above this layer, are not in it. Runs once, when the library loads.
#include <chrono>
#include <cstdint>

#include "dsp/math.h"
#include "dsp/processor_path.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"

namespace fennomar {

namespace {

constexpr int32_t kFrames = 128;
constexpr int32_t kLine = 256;
constexpr int32_t kTable = 1024;

struct Workload {
    float table[kTable];
    float line[kLine];
    float input[kFrames];
    float buffer[kFrames];
    float phases[kFrames];
    float weight[kFrames], next[kFrames];
    int32_t tap[kFrames];
    float cosines[kFrames];
};

void fill(Workload& w) {
    for (int32_t i = 0; i < kTable; ++i) w.table[i] = static_cast<float>(i) / static_cast<float>(kTable);
    for (int32_t i = 0; i < kLine; ++i) w.line[i] = static_cast<float>(i % 17) * 0.01f;
    for (int32_t n = 0; n < kFrames; ++n) {
        w.input[n] = static_cast<float>((n * 37) % 101) * 0.02f - 1.0f;
        w.phases[n] = static_cast<float>(n) / static_cast<float>(kFrames) * 0.9f;
    }
}

// One pass of path's forms over the workload, in nanoseconds.
double timePass(Workload& w, VoicePath path) {
    const SaturationRun clip = startRun(w.table, kTable, 2.0f);
    ScannerRun scan{};
    scan.line = w.line;
    scan.length = kLine;
    for (int32_t t = 0; t < kScannerTaps; ++t) scan.taps[t] = 1 + t * 15;
    scan.wet = 0.5f;
    scan.dry = 0.5f;
    scan.on = true;
    forceVoicePath(path);  // the units that call other units' forms (the sweep's cosine) follow
    const auto start = std::chrono::steady_clock::now();
    for (int repeat = 0; repeat < 8; ++repeat) {
        kSaturateForms.of(path)(clip, w.input, w.buffer, kFrames);
        kSweepWeightForms.of(path)(w.phases, kFrames, w.tap, w.weight, w.next);
        kScanBothTapsForms.of(path)(scan, w.buffer, kFrames, w.tap, w.weight, w.next);
        kBoundedCosineLaneForms.of(path)(w.phases, w.cosines, kFrames);
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
}

}  // namespace

VoicePath measurePaths(VoicePath highest) {
    static Workload w;  // outside the stack: the lines of a run of frames
    fill(w);
    double best[kPathCount + 1] = {};
    // The shortest of several passes for each path, the paths taken in turn so that a slow
    // moment of the machine falls on all of them alike.
    for (int round = 0; round < 16; ++round)
        for (int p = static_cast<int>(VoicePath::Baseline); p <= static_cast<int>(highest); ++p) {
            const double t = timePass(w, static_cast<VoicePath>(p));
            if (round == 0 || t < best[p]) best[p] = t;
        }
    // A vector path wins only by a clear margin: the baseline is never beaten by a slower one.
    VoicePath fastest = VoicePath::Baseline;
    for (int p = static_cast<int>(VoicePath::Avx2); p <= static_cast<int>(highest); ++p)
        if (best[p] < 0.9 * best[static_cast<int>(fastest)]) fastest = static_cast<VoicePath>(p);
    return fastest;
}

}  // namespace fennomar
