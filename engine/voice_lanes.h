// The voices in lockstep: one per-frame voice formula, written once over lanes of a vector
// type, that serves every path of the renderer. Lane v is voice v. With an 8-lane vector the
// compiler emits two 4-lane SSE2 operations per step on the x86-64 baseline, or one 8-lane
// AVX2 operation in the translation unit built for AVX2; with a 1-lane "vector" (plain float)
// it is the scalar path. Every lane performs exactly the scalar operations in the scalar
// order, so every path gives the same bits. Audio thread only.
//
// Envelope bookkeeping happens once per segment change: each envelope keeps its segment's
// start, rise, offset and rate per lane and the nearest segment end above it; a lane whose
// elapsed time passes that end is searched again, one lane at a time, out of line.
// Table reads need no per-read branch: each table comes with its pairs (T[j], D[j]), D[j] =
// T[j + 1] - T[j] (the last one towards T[0]), so a phase in 0 <= p < N fetches T[j] and D[j]
// in one 64-bit read and forms the same (T[next] - T[j]) x (p - j) + T[j]; a lane outside that
// range (after one wrap, for the modulated phase) is read by the scalar rule instead.
#pragma once

#include <cstdint>

#include "dsp/processor_path.h"
#include "voice/voice.h"

namespace fennomar {

constexpr int kLanes = kVoiceCount;
constexpr int32_t kLaneChunk = 512;  // frames per lane pass: contributions kept on the stack

// Per-lane form of one envelope in a lane pass.
struct LaneEnvelope {
    alignas(32) float factor[kLanes];      // time factor (d x s + 1); l = factor x tau
    alignas(32) float start[kLanes];       // held: level = rise x curve((l - offset) x rate) + start
    alignas(32) float rise[kLanes];        // target - start; 0 in the hold and sustained segments
    alignas(32) float offset[kLanes];      // segment start, microseconds
    alignas(32) float rate[kLanes];        // segment rate; released: releaseRate
    alignas(32) float threshold[kLanes];   // held: nearest segment end above; otherwise +inf
    alignas(32) float releaseEnd[kLanes];  // released: float(releaseTime), -1 when it is 0
    alignas(32) float heldLevel[kLanes];   // released: the level the line starts from
    alignas(32) float fall[kLanes];        // released: L4 - heldLevel
};

// Everything a lane pass reads and writes, gathered once per chunk from the voices.
struct LaneState {
    alignas(32) float phaseA[kLanes];
    alignas(32) float phaseB[kLanes];
    alignas(32) float lfoPhase[kLanes];
    alignas(32) float lfoIncrement[kLanes];
    alignas(32) float phaseStep[kLanes];  // entries per sample of the key, before bend
    alignas(32) float velocity[kLanes];
    alignas(32) float micros[kLanes];                     // microseconds per sample
    alignas(32) int32_t count[kLanes];                    // sampleCount
    alignas(32) int32_t held[kLanes];                     // -1 for a Held voice, else 0
    alignas(32) int32_t active[kLanes];                   // -1 while the lane's voice sounds in this pass
    alignas(32) float level[kEnvelopesPerVoice][kLanes];  // last level of each envelope
    LaneEnvelope envelope[kEnvelopesPerVoice];
    bool curveNeeded[kEnvelopesPerVoice];  // some held lane is in a segment with a rise
    bool anyHeld, anyReleased;
    bool plain[kLanes];       // the lane's voice takes the plain path: its levels live in the voice
    const float* curve;       // the common stage curve, curveLength >= 2 entries, or nullptr
    const float* curvePairs;  // the pairs of its first curveLength - 1 entries
    int32_t curveLength;
    // The sub-block's context: each table (N entries) and its N pairs.
    const float* waveA;
    const float* waveB;
    const float* sineTable;
    const float* pairsA;
    const float* pairsB;
    const float* pairsSine;
    bool sineBounded;  // the engine's sineBounded: every sine pair within -1000 .. 1000
    int32_t n;
    float modulation, lfoDepth;
    const float* bend;  // per frame of the chunk
    bool bendHeld;      // every entry of bend is bend[0]
    // Lane v's term of the voice sum in frame i, +0 when silent, at contribution[v x laneStride
    // + i x frameStride]: frame by frame (1, kLanes), or lane by lane (kLaneChunk, 1), which
    // only the passes of one lane at a time take.
    float* contribution;
    int32_t laneStride, frameStride;
    Voice* voices[kLanes];
    LfoState* lfos[kLanes];
};

// Out of line, compiled for the baseline, called by every path.
// Searches lane's envelope e again at elapsed time l and refreshes the curve flag.
void refindSegment(LaneState& s, int e, int lane, float l);
// The scalar table read (the rule with every wrap) for a lane outside the direct range.
float readTableScalar(const float* table, int32_t n, float phase);
// Writes a lane's state back into its voice; freed: the voice fell silent in this frame.
void writeBackLane(LaneState& s, int lane, bool freed);

// The lane passes over frames <= kLaneChunk, for lanes whose active entry is set.
void renderLanesScalar(LaneState& s, int32_t frames);
void renderLanesBaseline(LaneState& s, int32_t frames);
void renderLanesAvx2(LaneState& s, int32_t frames);    // only where the processor has AVX2
void renderLanesAvx512(LaneState& s, int32_t frames);  // only where the processor has AVX-512 F, VL, DQ
// Each lane on its own, its carrier reads and terms eight (AVX2) or sixteen (AVX-512) frames
// at a time (for one or two voices in lanes); only where the processor has AVX2, or AVX-512
// F, VL, DQ.
void renderLanesAvx2Single(LaneState& s, int32_t frames);
void renderLanesAvx512Single(LaneState& s, int32_t frames);

// The voice sum of the voices in the bit mask voices (contribution holds kLanes floats per
// frame, those of the other lanes unused): left[i] = (((+0 + term v0) + term v1) ... ) x
// volume[i] over the voices in order, eight frames at a time. Returns the frames done (a
// multiple of eight); the caller sums the rest. Only where the processor has AVX2.
int32_t sumVoicesAvx2(const float* contribution, const float* volume, float* left, int32_t frames, int voices);
// The same in the baseline form: four frames at a time where every voice sounds, else none.
int32_t sumVoicesBaseline(const float* contribution, const float* volume, float* left, int32_t frames, int voices);

// The forms by path (engine/block_renderer.cpp). The voice lanes; the lanes of one or two voices
// left to the renderer's own choice (one lane at a time, on AVX2 eight frames at a time, on
// AVX-512 sixteen); the voice sum (Scalar: the baseline form, AVX-512: the AVX2 form).
using VoiceLanesForm = void (*)(LaneState& s, int32_t frames);
using VoiceSumForm = int32_t (*)(const float* contribution, const float* volume, float* left, int32_t frames,
                                 int voices);
extern const PathForms<VoiceLanesForm> kVoiceLaneForms, kFewVoiceLaneForms;
extern const PathForms<VoiceSumForm> kVoiceSumForms;

// The renderer takes the few-voice forms on the automatic choice; a forced path renders one or
// two voices in lanes with its form of the eight lanes, unless the few-voice forms are forced
// too (the tests of those forms on each path). Process-wide, any thread; takes effect from the
// next sub-block.
void forceFewVoiceForms(bool on);
bool fewVoiceFormsForced();

// The plain voice for the cases the lanes leave aside (a sample counter about to wrap, a
// negative time factor, a curve other than the common one): the same formula on one lane,
// with envelopeLevel evaluated as written. Writes lane's contributions for all frames.
void renderVoicePlain(LaneState& s, int lane, int32_t frames);

}  // namespace fennomar
