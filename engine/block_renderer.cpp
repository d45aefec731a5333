// One sub-block of stereo audio: the eight voices frame by frame, then the fixed chain of
// whole-buffer stages. Audio thread only, inside the block driver's audioBusy window.
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/block_renderer.h"

#include "dsp/biquad.h"
#include "dsp/keep_finite.h"
#include "dsp/level_delay.h"
#include "dsp/saturation.h"
#include "dsp/scanner.h"
#include "dsp/table_read.h"
#include "voice/envelope.h"

namespace fennomar {

namespace {

constexpr float kVelocityScale = 0.007874016f;  // 1/127
constexpr int32_t kChunkFrames = 1024;          // frames of ramp values kept on the stack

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

// A phase that has reached n is reduced by n, one that has fallen below 0 raised by n.
inline float wrapOnce(float phase, float n) {
    if (phase >= n) return phase - n;
    if (phase < 0.0f) return phase + n;
    return phase;
}

// What every sounding voice reads in one sub-block.
struct VoiceContext {
    const float* waveA;
    const float* waveB;
    const float* sineTable;
    int32_t n;         // table entries, N
    float modulation;  // program byte, 0..100
    float lfoDepth;    // program byte, percent
};

// The plain voice: envelopeLevel three times per frame, exactly as the steps are written.
// Serves the cases that the tracked loops below leave aside (a sample counter about to wrap,
// a negative time factor, missing envelope storage). Stops after the frame in which a
// released voice falls silent and is freed.
void renderVoicePlain(const VoiceContext& c, Voice& voice, LfoState& lfo, float phaseStep, const float* bend,
                      float* sum, int32_t frames) {
    const float n = static_cast<float>(c.n);
    for (int32_t i = 0; i < frames; ++i) {
        const float L = readTable(c.sineTable, c.n, lfo.phase);
        const float m = envelopeLevel(voice, 2);
        const float M = readTable(c.waveB, c.n, voice.phaseA);
        const float swing = c.lfoDepth * L;
        const float q = M * (c.modulation * m) * (swing * 0.01f + 1.0f) + voice.phaseA;
        const float c1 = readTable(c.waveA, c.n, q);
        const float a = envelopeLevel(voice, 0);
        const float c2 = readTable(c.waveA, c.n, voice.phaseB);
        voice.sampleCount = static_cast<int32_t>(static_cast<uint32_t>(voice.sampleCount) + 1u);
        sum[i] += (c2 * a + a * c1) * static_cast<float>(voice.velocity) * kVelocityScale;
        const float inc = phaseStep * bend[i];
        const float p = envelopeLevel(voice, 1);
        voice.phaseA = wrapOnce(voice.phaseA + p * inc, n);
        voice.phaseB = wrapOnce(voice.phaseB + (swing * 2e-6f + 1.0f) * inc, n);
        const bool freed = voice.state == Released && voice.levels[0] == 0.0f;
        if (freed) {
            voice.state = Free;
            voice.key = 0;
            voice.releaseVelocity = 0;
            voice.sampleCount = 0;
        }
        lfo.phase = wrapOnce(lfo.phase + lfo.increment, n);
        if (freed) return;
    }
}

// One envelope followed through a sub-block in which its elapsed time l = factor x tau only
// grows (time factor and microseconds per sample not negative, no wrap of the sample
// counter). Held: the segment found by the search can then only move up, so it is searched
// again only once l passes the nearest later segment end, and the segment's levels, offset
// and rate are kept at hand. Released: the start of the line is fixed. Each level is exactly
// what envelopeLevel gives.
struct EnvelopeTrack {
    const EnvelopeStages* stages;
    float factor;  // (d x s + 1), the key's time factor
    // Held
    int m;            // segment of the last evaluation, -1 .. 3
    float threshold;  // the nearest end above segment m; l beyond it changes the segment
    bool constant;    // hold, sustained, or a segment between equal levels: the level is start
    float start;      // level = (target - start) x curve((l - offset) x rate) + start
    float rise;       // target - start
    float offset;
    float rate;
    const float* curve;  // stages->curve when it has entries, else nullptr (the fraction itself)
    float curveEntries;  // F
    float curveLast;     // F - 1: from there on the curve value is 1
    // Released: level = (L4 - h) x l x releaseRate + h while 0 <= l < releaseEnd
    float releaseEnd;  // float(releaseTime), or -1 when releaseTime is 0 (silent at once)
    float held;        // h
    float fall;        // L4 - h
};

// The levels, target, offset and rate of the segment in which l lies.
void findSegment(EnvelopeTrack& t, float l) {
    const EnvelopeStages& st = *t.stages;
    int m = 3;
    while (m >= 0 && !(l > static_cast<float>(st.stageEnd[m]))) --m;
    t.m = m;
    float next = std::numeric_limits<float>::infinity();
    for (int j = m + 1; j < 4; ++j) {
        const float end = static_cast<float>(st.stageEnd[j]);
        next = end < next ? end : next;
    }
    t.threshold = next;
    // m = -1 attack L0 -> L1, 0 hold L1, 1 decay L1 -> L2, 2 sustain segment L2 -> L3, 3 sustained L3.
    static constexpr int kStart[5] = {0, 1, 1, 2, 3};
    static constexpr int kTarget[5] = {1, 1, 2, 3, 3};
    const float* L = st.stageLevel;
    t.start = L[kStart[m + 1]];
    t.rise = L[kTarget[m + 1]] - t.start;
    t.offset = m < 0 ? 0.0f : static_cast<float>(st.stageEnd[m]);
    t.rate = m < 3 ? st.stageRate[m + 1] : 0.0f;
    // (target - start) x w + start is start itself when target = start (w is finite).
    t.constant = m == 3 || m == 0 || t.rise == 0.0f;
}

// Whether the tracked loops may follow this voice: every envelope present and its time only
// growing over the next frames + 1 sample counts.
bool canTrack(const Voice& voice, int32_t frames) {
    if (voice.state != Held && voice.state != Released) return false;
    if (voice.sampleCount < 0 || voice.sampleCount > INT32_MAX - frames - 1) return false;
    if (!(voice.microsPerSample >= 0.0f) || !std::isfinite(voice.microsPerSample)) return false;
    for (int e = 0; e < kEnvelopesPerVoice; ++e) {
        const EnvelopeStages& st = voice.stages[e];
        const int32_t d = voice.key - st.keyCenter;
        const float s = d > 0 ? st.slopeAbove : st.slopeBelow;
        const float factor = static_cast<float>(d) * s + 1.0f;
        if (!(factor >= 0.0f) || !std::isfinite(factor)) return false;
    }
    return true;
}

EnvelopeTrack startTrack(const Voice& voice, int e, float tau) {
    EnvelopeTrack t{};
    t.stages = &voice.stages[e];
    const EnvelopeStages& st = *t.stages;
    const int32_t d = voice.key - st.keyCenter;
    const float s = d > 0 ? st.slopeAbove : st.slopeBelow;
    t.factor = static_cast<float>(d) * s + 1.0f;
    if (voice.state == Held) {
        const int32_t length = st.curve != nullptr ? st.curveLength : 0;
        t.curve = length > 0 ? st.curve : nullptr;
        t.curveEntries = static_cast<float>(length);
        t.curveLast = static_cast<float>(length - 1);
        findSegment(t, t.factor * tau);
    } else {
        t.releaseEnd = st.releaseTime != 0 ? static_cast<float>(st.releaseTime) : -1.0f;
        t.held = voice.heldLevels[e];
        t.fall = st.stageLevel[4] - t.held;
        t.rate = st.releaseRate;
    }
    return t;
}

// The curve value at fraction f, as curveValue gives it.
inline float curveAt(const EnvelopeTrack& t, float f) {
    if (t.curve == nullptr) return f;
    const float u = f * t.curveEntries;
    if (!(u >= 0.0f)) return t.curve[0];
    if (u >= t.curveLast) return 1.0f;
    const int32_t i = static_cast<int32_t>(u);
    return t.curve[i] + (t.curve[i + 1] - t.curve[i]) * (u - static_cast<float>(i));
}

// Level of a held envelope at elapsed time tau.
inline float heldLevel(EnvelopeTrack& t, float tau) {
    const float l = t.factor * tau;
    if (l > t.threshold) findSegment(t, l);
    if (t.constant) return t.start;
    return t.rise * curveAt(t, (l - t.offset) * t.rate) + t.start;
}

// Level of a released envelope at elapsed time tau; l >= 0 here, so a releaseEnd of -1
// silences at once.
inline float releasedLevel(const EnvelopeTrack& t, float tau) {
    const float l = t.factor * tau;
    if (l >= t.releaseEnd) return 0.0f;
    return t.fall * l * t.rate + t.held;
}

// The voice frame by frame with its envelopes tracked, kHeld telling its state; phases,
// counter and levels live in locals and are written back at the end. Stops after the frame
// in which a released voice falls silent and is freed.
template <bool kHeld>
void renderVoiceTracked(const VoiceContext& c, Voice& voice, LfoState& lfo, float phaseStep, const float* bend,
                        float* sum, int32_t frames) {
    const float* const waveA = c.waveA;
    const float* const waveB = c.waveB;
    const float* const sine = c.sineTable;
    const int32_t entries = c.n;
    const float n = static_cast<float>(entries);
    const float modulation = c.modulation;
    const float lfoDepth = c.lfoDepth;
    const float velocity = static_cast<float>(voice.velocity);
    const float micros = voice.microsPerSample;
    const float lfoIncrement = lfo.increment;
    float phaseA = voice.phaseA, phaseB = voice.phaseB, lfoPhase = lfo.phase;
    int32_t count = voice.sampleCount;  // canTrack: count + frames + 1 does not wrap
    float tau = static_cast<float>(count) * micros;
    EnvelopeTrack amp = startTrack(voice, 0, tau), pitch = startTrack(voice, 1, tau), depth = startTrack(voice, 2, tau);
    float a = 0.0f, p = 0.0f, m = 0.0f;
    bool freed = false;
    int32_t i = 0;
    while (i < frames) {
        const float L = readTable(sine, entries, lfoPhase);
        m = kHeld ? heldLevel(depth, tau) : releasedLevel(depth, tau);
        const float M = readTable(waveB, entries, phaseA);
        const float swing = lfoDepth * L;
        const float q = M * (modulation * m) * (swing * 0.01f + 1.0f) + phaseA;
        const float c1 = readTable(waveA, entries, q);
        a = kHeld ? heldLevel(amp, tau) : releasedLevel(amp, tau);
        const float c2 = readTable(waveA, entries, phaseB);
        ++count;
        tau = static_cast<float>(count) * micros;
        sum[i] += (c2 * a + a * c1) * velocity * kVelocityScale;
        const float inc = phaseStep * bend[i];
        p = kHeld ? heldLevel(pitch, tau) : releasedLevel(pitch, tau);
        phaseA = wrapOnce(phaseA + p * inc, n);
        phaseB = wrapOnce(phaseB + (swing * 2e-6f + 1.0f) * inc, n);
        lfoPhase = wrapOnce(lfoPhase + lfoIncrement, n);
        ++i;
        if (!kHeld && a == 0.0f) {
            freed = true;
            break;
        }
    }
    voice.phaseA = phaseA;
    voice.phaseB = phaseB;
    lfo.phase = lfoPhase;
    voice.sampleCount = count;
    voice.levels[0] = a;
    voice.levels[1] = p;
    voice.levels[2] = m;
    if (kHeld) {
        voice.heldLevels[0] = a;
        voice.heldLevels[1] = p;
        voice.heldLevels[2] = m;
    }
    if (freed) {
        voice.state = Free;
        voice.key = 0;
        voice.releaseVelocity = 0;
        voice.sampleCount = 0;
    }
}

// Adds the voice's samples into sum[0 .. frames - 1]; bend[i] is the pitch-bend factor at
// frame i.
void renderVoice(const VoiceContext& c, Voice& voice, LfoState& lfo, float phaseStep, const float* bend, float* sum,
                 int32_t frames) {
    if (frames <= 0) return;
    if (!canTrack(voice, frames))
        renderVoicePlain(c, voice, lfo, phaseStep, bend, sum, frames);
    else if (voice.state == Held)
        renderVoiceTracked<true>(c, voice, lfo, phaseStep, bend, sum, frames);
    else
        renderVoiceTracked<false>(c, voice, lfo, phaseStep, bend, sum, frames);
}

bool readyToRender(const ToneEngine& engine) {
    return engine.waveA != nullptr && engine.waveB != nullptr && engine.sineTable != nullptr &&
           engine.tableLength > 0 && engine.tableLength <= engine.waveCapacity;
}

void clear(float* buffer, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) buffer[i] = 0.0f;
}

// The sample phase over frames <= kChunkFrames: ramps, then the voices in index order
// summed into left, then the volume.
void renderVoices(ToneEngine& engine, float* left, int32_t frames) {
    float bend[kChunkFrames];
    float volume[kChunkFrames];
    if (engine.volumeStep == 0.0f && engine.bendStep == 0.0f) {
        // Neither ramp moves: both values hold for the whole chunk.
        const float v = engine.volume, b = engine.bend;
        for (int32_t i = 0; i < frames; ++i) {
            volume[i] = v;
            bend[i] = b;
            left[i] = 0.0f;
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            stepRamp(engine.volume, engine.volumeTarget, engine.volumeStep);
            stepRamp(engine.bend, engine.bendTarget, engine.bendStep);
            volume[i] = engine.volume;
            bend[i] = engine.bend;
            left[i] = 0.0f;
        }
    }
    const ProgramRecord& program = *engine.program;
    const VoiceContext context{engine.waveA,
                               engine.waveB,
                               engine.sineTable,
                               engine.tableLength,
                               static_cast<float>(program.modulation),
                               static_cast<float>(program.lfoDepth)};
    for (int v = 0; v < kVoiceCount; ++v) {
        Voice& voice = engine.voices[v];
        if (voice.state == Free) continue;
        const float step = engine.phaseStep[static_cast<uint8_t>(voice.key) & 0x7F];
        renderVoice(context, voice, engine.lfo[v], step, bend, left, frames);
    }
    for (int32_t i = 0; i < frames; ++i) left[i] = left[i] * volume[i];
}

}  // namespace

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
    for (int32_t start = 0; start < frames; start += kChunkFrames) {
        const int32_t count = frames - start < kChunkFrames ? frames - start : kChunkFrames;
        renderVoices(engine, left + start, count);
    }

    const ProgramRecord& program = *engine.program;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = left[i] * 0.5f;
        left[i] = x;
        right[i] = x;
    }
    process(engine.bandPass, right, frames);
    process(engine.levelDelay, program.levelDelayTime > 0 ? right : left, frames);
    process(engine.scanner, program.lfoDepth > 0 ? right : left, frames);
    const float bandMix = static_cast<float>(program.bandMix);
    for (int32_t i = 0; i < frames; ++i) left[i] += right[i] * bandMix * 0.01f;
    process(engine.highPass, left, frames);
    process(engine.lowPass, left, frames);
    saturate(engine.shaperTable, engine.shaperSize, engine.shaperDrive, left, frames);
    for (int32_t i = 0; i < frames; ++i) {
        right[i] = left[i] * first.panRight;
        left[i] = left[i] * first.panLeft;
    }
    keepFinite(left, frames);
    keepFinite(right, frames);
    return 0;
}

}  // namespace fennomar
