// MIDI events into voices, ramps and the two program controllers. Audio thread only,
// inside the block driver's audioBusy window.
#include <cmath>

#include "engine/note_events.h"

#include "dsp/numeric.h"
#include "dsp/shared_field.h"
#include "voice/envelope.h"

namespace fennomar {

namespace {

constexpr float kLfoRatioAbove = 0.015873017f;  // 1/63
constexpr float kLfoKeySpan = 0.040000003f;
constexpr float kVelocityAbove = 0.027027028f;     // 1/37
constexpr float kPeakPerVelocity = 0.0062992126f;  // 0.8/127
constexpr float kModulationScale = 0.7944882f;     // 100.9/127
constexpr float kAttackScale = 1.4244094f;         // 180.9/127

void releaseVoice(Voice& voice, int16_t releaseVelocity) {
    voice.state = Released;
    voice.releaseVelocity = lowByte(releaseVelocity);
    voice.sampleCount = 0;
}

// Peak level of the amplitude and modulation envelopes scaled by the attack factor v and
// the velocity u.
int8_t scaledPeak(const EnvelopeSpec& source, float v, int32_t u) {
    const float l2 = static_cast<float>(source.decayLevel);
    float p = static_cast<float>(source.peakLevel - source.decayLevel) * v + l2;
    p = p >= 127.0f ? 127.0f : static_cast<float>(lowByte(truncToInt(p)));
    return lowByte(truncToInt(p - (p - l2) * kPeakPerVelocity * static_cast<float>(127 - u)));
}

int32_t scaledTime(int32_t ms, float v) { return truncToInt(static_cast<float>(ms) * v); }

void noteOn(ToneEngine& engine, float rate, int16_t k, int16_t u) {
    Voice* taken = nullptr;
    int index = 0;
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& voice = engine.voices[i];
        if (voice.key == k) {
            if (voice.state == Held) releaseVoice(voice, u);
            continue;
        }
        if (voice.state == Free) {
            taken = &voice;
            index = i;
            break;
        }
    }
    if (taken == nullptr) return;  // no voice stealing
    Voice& voice = *taken;
    const ProgramRecord& program = *engine.program;

    // LFO: entries per sample of the sine table.
    const float h =
        rate != 0.0f ? static_cast<float>(program.lfoRate) / rate * static_cast<float>(engine.tableLength) : 0.0f;
    const float r = k > 64 ? kLfoRatioAbove : 1.0f / static_cast<float>(k);
    engine.lfo[index].phase = 0.0f;
    engine.lfo[index].increment = r * h * (static_cast<float>(k - 64) * kLfoKeySpan) + h * 0.2f;

    voice.phaseA = voice.phaseB = 0.0f;
    const float v = static_cast<float>(program.attack + 100) * 0.01f;
    const float q = u > 90 ? kVelocityAbove : 1.0f / static_cast<float>(u);
    const float a = static_cast<float>(program.velocityTime) * 0.01f * (q * static_cast<float>(u - 90)) + 1.0f;
    // A velocity factor of exactly 0 would make the amplitude envelope's hold and decay a
    // division by zero: they become 0 ms instead (as if 1/A were 0).
    const float inverseA = a != 0.0f ? 1.0f / a : 0.0f;

    const float* curve = engine.fadeTable;
    int32_t curveLength = engine.fadeLength < engine.fadeCapacity ? engine.fadeLength : engine.fadeCapacity;
    if (curve == nullptr || curveLength < 0) curveLength = 0;

    for (int e = 0; e < kEnvelopesPerVoice; ++e) {
        EnvelopeSpec copy = program.envelopes[e];
        copy.attackMs = scaledTime(copy.attackMs, v);
        if (e == 0) {
            copy.holdMs = scaledTime(truncToInt(static_cast<float>(copy.holdMs) * inverseA), v);
            copy.decayMs = scaledTime(truncToInt(static_cast<float>(copy.decayMs) * inverseA), v);
            copy.sustainMs =
                truncToInt((static_cast<float>(program.sustain) * 0.01f + 1.0f) * static_cast<float>(copy.sustainMs));
        } else if (e == 1) {
            copy.holdMs = scaledTime(truncToInt(static_cast<float>(copy.holdMs) * a), v);
            copy.decayMs = scaledTime(truncToInt(static_cast<float>(copy.decayMs) * a), v);
        } else {
            copy.holdMs = scaledTime(copy.holdMs, v);
            copy.decayMs = scaledTime(copy.decayMs, v);
        }
        if (e != 1) copy.peakLevel = scaledPeak(copy, v, u);
        setupEnvelope(voice, e, copy, curve, curveLength);
    }
    voice.key = static_cast<int8_t>(k);
    voice.state = Held;
    voice.velocity = lowByte(u);
    voice.sampleCount = 0;
}

void noteOff(ToneEngine& engine, int16_t k, int16_t releaseVelocity) {
    for (Voice& voice : engine.voices)
        if (voice.state == Held && voice.key == k) releaseVoice(voice, releaseVelocity);
}

// Starts a linear glide of sampleRate/20 samples (50 ms) from value towards target.
void startRamp(float value, float target, float rate, float& storedTarget, float& step, float& stored) {
    storedTarget = target;
    const float perSample = rate != 0.0f ? 20.0f / rate : 0.0f;
    step = (target - value) * perSample;
    // Without a usable rate there is nothing to glide over: jump to the target.
    if (!std::isfinite(step) || perSample == 0.0f) {
        stored = target;
        step = 0.0f;
    }
}

}  // namespace

int handleMidi(ToneEngine& engine, const ChannelState& first, float sampleRate, int16_t kind, int16_t value1,
               int16_t value2) {
    switch (kind) {
    case 0x90:
    case 0x80:
        // A key byte outside 0..127 (hosts may send 128..255) names no key: ignored.
        if (value1 < 0 || value1 >= kKeyCount) break;
        if (kind == 0x90 && value2 != 0)
            noteOn(engine, sampleRate, value1, value2);
        else
            noteOff(engine, value1, value2);
        break;
    case 0xB0:
        if (value1 == 7 || value1 == 11) {
            startRamp(engine.volume, first.ccExpression * first.ccVolume, sampleRate, engine.volumeTarget,
                      engine.volumeStep, engine.volume);
        } else if (value1 == 20) {
            // Shared fields: the parameter read-back takes them on another thread.
            writeShared(engine.program->modulation, lowByte(truncToInt(static_cast<float>(value2) * kModulationScale)));
        } else if (value1 == 21) {
            writeShared(engine.program->attack, lowByte(truncToInt(static_cast<float>(value2) * kAttackScale - 80.0f)));
        }
        break;
    case 0xE0:
        startRamp(engine.bend, first.bendFactor, sampleRate, engine.bendTarget, engine.bendStep, engine.bend);
        break;
    default: break;
    }
    return 0;
}

}  // namespace fennomar
