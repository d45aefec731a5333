// One sub-block of stereo audio: the eight voices frame by frame, then the fixed chain of
// whole-buffer stages. Audio thread only, inside the block driver's audioBusy window.
#include <limits>

#include "engine/effect_stages.h"
#include "engine/envelope.h"
#include "shell/instrument.h"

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

// One held envelope followed through a sub-block. While the key is held and the time factor
// is not negative, the elapsed time l only grows, so the segment found by the search can only
// move up: it is searched again only once l passes the nearest later segment end. Gives
// exactly what envelopeLevel gives; every other case is left to envelopeLevel.
struct HeldCursor {
    bool active;
    float factor;     // (d x s + 1), the key's time factor
    int m;            // segment of the last evaluation, -1 .. 3
    float threshold;  // the nearest end above segment m; l beyond it changes the segment
};

inline void findSegment(const EnvelopeStages& st, float l, HeldCursor& c) {
    int m = 3;
    while (m >= 0 && !(l > static_cast<float>(st.stageEnd[m]))) --m;
    c.m = m;
    float next = std::numeric_limits<float>::infinity();
    for (int j = m + 1; j < 4; ++j) {
        const float end = static_cast<float>(st.stageEnd[j]);
        next = end < next ? end : next;
    }
    c.threshold = next;
}

inline HeldCursor startCursor(const Voice& voice, int e) {
    HeldCursor c{false, 0.0f, -1, 0.0f};
    if (voice.state != Held || e >= voice.envelopeCount || voice.sampleCount < 0) return c;
    const EnvelopeStages& st = voice.stages[e];
    const int32_t d = voice.key - st.keyCenter;
    const float s = d > 0 ? st.slopeAbove : st.slopeBelow;
    c.factor = static_cast<float>(d) * s + 1.0f;
    if (!(c.factor >= 0.0f) || !(voice.microsPerSample >= 0.0f)) return c;
    c.active = true;
    findSegment(st, c.factor * (static_cast<float>(voice.sampleCount) * voice.microsPerSample), c);
    return c;
}

inline float heldLevel(Voice& voice, int e, HeldCursor& c) {
    if (!c.active || voice.sampleCount < 0) return envelopeLevel(voice, e);
    const EnvelopeStages& st = voice.stages[e];
    const float l = c.factor * (static_cast<float>(voice.sampleCount) * voice.microsPerSample);
    if (l > c.threshold) findSegment(st, l, c);
    const float* L = st.stageLevel;
    float level;
    if (c.m == 3) {
        level = L[3];  // sustained: (L3 - L3) x 0 + L3
    } else if (c.m == 0) {
        level = L[1];  // hold: (L1 - L1) x w + L1
    } else {
        const float start = c.m < 0 ? L[0] : L[c.m];
        const float target = c.m < 0 ? L[1] : L[c.m + 1];
        const float offset = c.m < 0 ? 0.0f : static_cast<float>(st.stageEnd[c.m]);
        level = (target - start) * curveValue(st, (l - offset) * st.stageRate[c.m + 1]) + start;
    }
    voice.levels[e] = level;
    voice.heldLevels[e] = level;
    return level;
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

// Adds the voice's samples into sum[0 .. frames - 1]; bend[i] is the pitch-bend factor at
// frame i. Stops after the frame in which a released voice falls silent and is freed.
void renderVoice(const VoiceContext& c, Voice& voice, LfoState& lfo, float phaseStep, const float* bend, float* sum,
                 int32_t frames) {
    const float n = static_cast<float>(c.n);
    HeldCursor cursor[kEnvelopesPerVoice] = {startCursor(voice, 0), startCursor(voice, 1), startCursor(voice, 2)};
    for (int32_t i = 0; i < frames; ++i) {
        const float L = readTable(c.sineTable, c.n, lfo.phase);
        const float m = heldLevel(voice, 2, cursor[2]);
        const float M = readTable(c.waveB, c.n, voice.phaseA);
        const float swing = c.lfoDepth * L;
        const float q = M * (c.modulation * m) * (swing * 0.01f + 1.0f) + voice.phaseA;
        const float c1 = readTable(c.waveA, c.n, q);
        const float a = heldLevel(voice, 0, cursor[0]);
        const float c2 = readTable(c.waveA, c.n, voice.phaseB);
        voice.sampleCount = static_cast<int32_t>(static_cast<uint32_t>(voice.sampleCount) + 1u);
        sum[i] += (c2 * a + a * c1) * static_cast<float>(voice.velocity) * kVelocityScale;
        const float inc = phaseStep * bend[i];
        const float p = heldLevel(voice, 1, cursor[1]);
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
    for (int32_t i = 0; i < frames; ++i) {
        stepRamp(engine.volume, engine.volumeTarget, engine.volumeStep);
        stepRamp(engine.bend, engine.bendTarget, engine.bendStep);
        volume[i] = engine.volume;
        bend[i] = engine.bend;
        left[i] = 0.0f;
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
        if (voice.state == Free || voice.levels == nullptr) continue;
        const float step = engine.phaseStep[static_cast<uint8_t>(voice.key) & 0x7F];
        renderVoice(context, voice, engine.lfo[v], step, bend, left, frames);
    }
    for (int32_t i = 0; i < frames; ++i) left[i] = left[i] * volume[i];
}

}  // namespace

int renderBlock(Instrument& instrument, float* const* outputs, int32_t frames) {
    if (frames <= 0) return 0;
    float* left = outputs[0];
    float* right = outputs[1];
    if (instrument.engine == nullptr || !readyToRender(*instrument.engine)) {
        // No sample rate yet (or a failed table): silence, and no state moves.
        clear(left, frames);
        clear(right, frames);
        return 0;
    }
    ToneEngine& engine = *instrument.engine;

    for (int32_t first = 0; first < frames; first += kChunkFrames) {
        const int32_t count = frames - first < kChunkFrames ? frames - first : kChunkFrames;
        renderVoices(engine, left + first, count);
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
    saturate(engine, left, frames);
    const ChannelState& first = instrument.channels[0];
    for (int32_t i = 0; i < frames; ++i) {
        right[i] = left[i] * first.panRight;
        left[i] = left[i] * first.panLeft;
    }
    keepFinite(left, frames);
    keepFinite(right, frames);
    return 0;
}

}  // namespace fennomar
