// One sub-block of stereo audio: the eight voices frame by frame, then the fixed chain of
// whole-buffer stages, or the chain's settled form while every voice is free and the chain at
// rest. Audio thread only, inside the block driver's audioBusy window.
#include <xmmintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/block_renderer.h"

#include "dsp/processor_path.h"
#include "dsp/table_read.h"
#include "engine/block_chain.h"
#include "engine/settled_chain.h"
#include "engine/voice_lanes.h"
#include "voice/envelope.h"

namespace fennomar {

namespace {

constexpr int32_t kRampChunk = kLaneChunk;  // frames of ramp values and contributions on the stack

std::atomic<bool> fewVoiceForms{false};  // forceFewVoiceForms

// Advances a ramp by one sample: the step is added until the value reaches its target.
inline void stepRamp(float& value, float target, float& step) {
    if (step != 0.0f) {
        value += step;
        if ((step > 0.0f && value >= target) || (step < 0.0f && value <= target)) {
            value = target;
            step = 0.0f;
        }
    }
}

// Whether the lanes may follow this voice over the next frames: every envelope's elapsed time
// only growing (time factor and microseconds per sample not negative, no wrap of the sample
// counter within frames + 1 counts) and every envelope on the common stage curve.
bool fitsLanes(const Voice& voice, int32_t frames, const float* curve, int32_t curveLength) {
    if (voice.state != Held && voice.state != Released) return false;
    if (voice.sampleCount < 0 || voice.sampleCount > INT32_MAX - frames - 1) return false;
    if (!(voice.microsPerSample >= 0.0f) || !std::isfinite(voice.microsPerSample)) return false;
    for (const EnvelopeStages& st : voice.stages) {
        const float factor = timeFactor(st, voice.key);
        if (!(factor >= 0.0f) || !std::isfinite(factor)) return false;
        const int32_t length = st.curve != nullptr ? st.curveLength : 0;
        if ((length > 0 ? st.curve : nullptr) != curve || (curve != nullptr && length != curveLength)) return false;
    }
    return true;
}

// Lane v from voice v: its phases, counter and last levels, and each envelope's segment (Held)
// or release line (Released) at the elapsed time of the chunk's first frame.
void loadLane(LaneState& s, int v, Voice& voice, LfoState& lfo, float phaseStep, bool plain) {
    s.voices[v] = &voice;
    s.lfos[v] = &lfo;
    s.plain[v] = plain;
    s.phaseA[v] = voice.phaseA;
    s.phaseB[v] = voice.phaseB;
    s.lfoPhase[v] = lfo.phase;
    s.lfoIncrement[v] = lfo.increment;
    s.phaseStep[v] = phaseStep;
    s.velocity[v] = static_cast<float>(voice.velocity);
    s.micros[v] = voice.microsPerSample;
    s.count[v] = voice.sampleCount;
    s.held[v] = voice.state == Held ? -1 : 0;
    s.active[v] = plain ? 0 : -1;
    for (int e = 0; e < kEnvelopesPerVoice; ++e) s.level[e][v] = voice.levels[e];
    if (plain) return;
    const float tau = static_cast<float>(voice.sampleCount) * voice.microsPerSample;
    for (int e = 0; e < kEnvelopesPerVoice; ++e) {
        const EnvelopeStages& st = voice.stages[e];
        LaneEnvelope& env = s.envelope[e];
        env.factor[v] = timeFactor(st, voice.key);
        if (voice.state == Held) {
            s.anyHeld = true;
            refindSegment(s, e, v, env.factor[v] * tau);
        } else {
            s.anyReleased = true;
            env.releaseEnd[v] = st.releaseTime != 0 ? static_cast<float>(st.releaseTime) : -1.0f;
            env.heldLevel[v] = voice.heldLevels[e];
            env.fall[v] = st.stageLevel[4] - voice.heldLevels[e];
            env.rate[v] = st.releaseRate;
        }
    }
}

// The voice sum from terms kept lane by lane: each frame's terms added in voice order from
// +0, then the volume; four frames at a time.
void sumByLane(const float* contribution, const float* volume, float* left, int32_t frames, int voices) {
    const float* terms[kVoiceCount];
    int count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
        if (voices & (1 << v)) terms[count++] = contribution + v * kLaneChunk;
    int32_t i = 0;
    if (count == 1) {
        // One voice (the usual case here): no loop over the voices within the frames'.
        const float* t = terms[0];
        for (; i + 4 <= frames; i += 4) {
            const __m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_loadu_ps(t + i));
            _mm_storeu_ps(left + i, _mm_mul_ps(sum, _mm_loadu_ps(volume + i)));
        }
    }
    for (; i + 4 <= frames; i += 4) {
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < count; ++k) sum = _mm_add_ps(sum, _mm_loadu_ps(terms[k] + i));
        _mm_storeu_ps(left + i, _mm_mul_ps(sum, _mm_loadu_ps(volume + i)));
    }
    for (; i < frames; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < count; ++k) sum += terms[k][i];
        left[i] = sum * volume[i];
    }
}

// The sample phase over frames <= kRampChunk: ramps, the voices in lanes (or plain), their
// terms summed in voice order, then the volume.
void renderVoices(ToneEngine& engine, float* left, int32_t frames) {
    float bend[kRampChunk];
    float volume[kRampChunk];
    const bool bendHeld = engine.bendStep == 0.0f;  // a ramp that does not move stays so
    if (engine.volumeStep == 0.0f && engine.bendStep == 0.0f) {
        // Neither ramp moves: both values hold for the whole chunk.
        for (int32_t i = 0; i < frames; ++i) {
            volume[i] = engine.volume;
            bend[i] = engine.bend;
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            stepRamp(engine.volume, engine.volumeTarget, engine.volumeStep);
            stepRamp(engine.bend, engine.bendTarget, engine.bendStep);
            volume[i] = engine.volume;
            bend[i] = engine.bend;
        }
    }
    int sounding = 0;  // bit v: voice v sounds at the start of the chunk
    for (int v = 0; v < kVoiceCount; ++v) sounding |= engine.voices[v].state != Free ? 1 << v : 0;
    if (sounding == 0) {
        for (int32_t i = 0; i < frames; ++i) left[i] = 0.0f * volume[i];
        return;
    }

    alignas(32) float contribution[kRampChunk * kLanes];
    alignas(32) LaneState s{};
    const ProgramRecord& program = *engine.program;
    s.waveA = engine.waveA;
    s.waveB = engine.waveB;
    s.sineTable = engine.sineTable;
    s.n = engine.tableLength;
    s.pairsA = tablePairs(engine.waveA, engine.waveCapacity);
    s.pairsB = tablePairs(engine.waveB, engine.waveCapacity);
    s.pairsSine = tablePairs(engine.sineTable, engine.waveCapacity);
    s.sineBounded = engine.sineBounded;
    s.modulation = static_cast<float>(program.modulation);
    s.lfoDepth = static_cast<float>(program.lfoDepth);
    s.bend = bend;
    s.bendHeld = bendHeld;
    s.contribution = contribution;
    const bool curve = engine.fadeTable != nullptr && engine.fadeLength >= 2;
    s.curve = curve ? engine.fadeTable : nullptr;
    s.curvePairs = curve ? curvePairs(engine) : nullptr;
    s.curveLength = curve ? engine.fadeLength : 0;
    for (int e = 0; e < kEnvelopesPerVoice; ++e)
        for (int v = 0; v < kLanes; ++v) s.envelope[e].threshold[v] = std::numeric_limits<float>::infinity();
    int plain = 0;
    for (int v = 0; v < kVoiceCount; ++v) {
        if (!(sounding & (1 << v))) continue;
        Voice& voice = engine.voices[v];
        const bool alone = !fitsLanes(voice, frames, s.curve, s.curveLength);
        plain |= alone ? 1 << v : 0;
        loadLane(s, v, voice, engine.lfo[v], engine.phaseStep[static_cast<uint8_t>(voice.key) & 0x7F], alone);
    }
    const VoicePath path = voicePathInUse();
    // Left to itself the renderer takes its few-voice form for one or two voices in lanes,
    // where a pass over all eight lanes would cost more. Unless the eight lanes go together,
    // the terms are kept lane by lane.
    const bool few = (!voicePathForced() || fewVoiceFormsForced()) &&
                     __builtin_popcount(static_cast<unsigned>(sounding & ~plain)) <= 2;
    const bool byLane = plain == sounding || few;
    s.laneStride = byLane ? kLaneChunk : 1;
    s.frameStride = byLane ? 1 : kLanes;
    if (plain != sounding) (few ? kFewVoiceLaneForms : kVoiceLaneForms).of(path)(s, frames);
    // The lane passes advance every lane they carry, so a plain lane is loaded afresh.
    for (int v = 0; v < kVoiceCount; ++v)
        if (plain & (1 << v)) {
            Voice& voice = engine.voices[v];
            loadLane(s, v, voice, engine.lfo[v], engine.phaseStep[static_cast<uint8_t>(voice.key) & 0x7F], true);
            s.active[v] = -1;
            renderVoicePlain(s, v, frames);
        }
    if (byLane) {
        sumByLane(contribution, volume, left, frames, sounding);
        return;
    }
    const int32_t first = kVoiceSumForms.of(path)(contribution, volume, left, frames, sounding);
    for (int32_t i = first; i < frames; ++i) {
        const float* term = contribution + i * kLanes;
        float sum = 0.0f;
        for (int v = 0; v < kVoiceCount; ++v)
            if (sounding & (1 << v)) sum += term[v];
        left[i] = sum * volume[i];
    }
}

bool readyToRender(const ToneEngine& engine) {
    return engine.waveA != nullptr && engine.waveB != nullptr && engine.sineTable != nullptr &&
           engine.tableLength > 0 && engine.tableLength <= engine.waveCapacity;
}

void renderAllVoices(ToneEngine& engine, float* left, int32_t frames) {
    for (int32_t start = 0; start < frames; start += kRampChunk) {
        const int32_t count = frames - start < kRampChunk ? frames - start : kRampChunk;
        renderVoices(engine, left + start, count);
    }
}

void clear(float* buffer, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) buffer[i] = 0.0f;
}

}  // namespace

void forceFewVoiceForms(bool on) { fewVoiceForms.store(on, std::memory_order_relaxed); }

bool fewVoiceFormsForced() { return fewVoiceForms.load(std::memory_order_relaxed); }

// The voice sum of frames with every voice sounding, four frames at a time: each 4 x 4 block
// of terms is turned so that the additions, in voice order from +0, run down four frames at
// once.
int32_t sumVoicesBaseline(const float* contribution, const float* volume, float* left, int32_t frames, int voices) {
    static_assert(kLanes == 8);
    int32_t i = 0;
    if (voices != (1 << kVoiceCount) - 1) return 0;
    for (; i + 4 <= frames; i += 4) {
        const float* t = contribution + i * kLanes;
        __m128 a0 = _mm_load_ps(t), a1 = _mm_load_ps(t + 8), a2 = _mm_load_ps(t + 16), a3 = _mm_load_ps(t + 24);
        __m128 b0 = _mm_load_ps(t + 4), b1 = _mm_load_ps(t + 12), b2 = _mm_load_ps(t + 20), b3 = _mm_load_ps(t + 28);
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);  // a0: voice 0 of the four frames, and so on
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        __m128 sum = _mm_add_ps(_mm_setzero_ps(), a0);
        for (__m128 term : {a1, a2, a3, b0, b1, b2, b3}) sum = _mm_add_ps(sum, term);
        _mm_storeu_ps(left + i, _mm_mul_ps(sum, _mm_loadu_ps(volume + i)));
    }
    return i;
}

constexpr PathForms<VoiceLanesForm> kVoiceLaneForms{
    "voice lanes", {renderLanesScalar, renderLanesBaseline, renderLanesAvx2, renderLanesAvx512}};
constexpr PathForms<VoiceLanesForm> kFewVoiceLaneForms{
    "few-voice lanes", {renderLanesScalar, renderLanesScalar, renderLanesAvx2Single, renderLanesAvx512Single}};
constexpr PathForms<VoiceSumForm> kVoiceSumForms{"voice sum",
                                                 {sumVoicesBaseline, sumVoicesBaseline, sumVoicesAvx2, sumVoicesAvx2}};

int renderBlock(ToneEngine& engine, const ChannelState& first, float* const* outputs, int32_t frames) {
    if (frames <= 0) return 0;
    float* left = outputs[0];
    float* right = outputs[1];
    if (!readyToRender(engine)) {
        // No sample rate yet (or a failed table): silence, and no state moves.
        clear(left, frames);
        clear(right, frames);
        return 0;
    }
    bool voicesDone = false;
    if (chainSettled(engine) && everyVoiceFree(engine)) {
        // The voice sum is 0 x volume in every frame; the chain settled takes it when that is +0.
        bool zero;
        if (engine.volumeStep == 0.0f && engine.bendStep == 0.0f) {
            left[0] = 0.0f * engine.volume;
            zero = std::bit_cast<uint32_t>(left[0]) == 0;
        } else {
            renderAllVoices(engine, left, frames);  // the ramps still move, frame by frame
            voicesDone = true;
            uint32_t any = 0;
            for (int32_t i = 0; i < frames; ++i) any |= std::bit_cast<uint32_t>(left[i]);
            zero = any == 0;
        }
        if (zero) {
            if (!renderSettledChain(engine, first, left, right, frames)) settleAfterFullBlock(engine, frames);
            return 0;
        }
        unsettle(engine);
    }
    if (!voicesDone) renderAllVoices(engine, left, frames);
    renderChain(engine, first, left, right, frames);
    settleAfterFullBlock(engine, frames);
    return 0;
}

}  // namespace fennomar
