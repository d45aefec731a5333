// Sample-rate setup: per-key phase steps, the wave, sine and fade tables and the voices' time
// base. Runs on the thread on which the host sets the rate, under the engine exclusion (the
// effect raises editorBusy around it), never on the audio thread.
#include "tone/sample_rate_setup.h"

#include <cmath>
#include <cstdlib>

#include "dsp/numeric.h"

namespace fennomar {

namespace {

// Replaces *table by a new block of count floats; on failure the table becomes absent. The old
// block is released either way.
void reallocate(float*& table, int32_t count) {
    float* fresh = count > 0 ? static_cast<float*>(std::calloc(static_cast<size_t>(count), sizeof(float))) : nullptr;
    std::free(table);
    table = fresh;
}

// Sounding envelopes keep a pointer to the stage curve: point them all at the new table so
// that none reads a block that has been released.
void repointCurves(ToneEngine& engine) {
    const int32_t length = engine.fadeTable != nullptr ? engine.fadeLength : 0;
    for (Voice& voice : engine.voices) {
        for (int e = 0; e < kEnvelopesPerVoice; ++e) {
            voice.stages[e].curve = engine.fadeTable;
            voice.stages[e].curveLength = length;
        }
    }
}

}  // namespace

float usableSampleRate(float sampleRate) {
    return (sampleRate > 0.0f && sampleRate <= kMaxSampleRate) ? sampleRate : 0.0f;
}

void setupSampleRate(ToneEngine& engine, float sampleRate) {
    const float r = usableSampleRate(sampleRate);

    const float b = r * 0.01f;
    for (int n = 0; n < kKeyCount; ++n) {
        int32_t period = truncToInt(r / noteFrequency[n] + 0.5f);
        if (period < 1) period = 1;
        engine.phaseStep[n] = b / static_cast<float>(period);
    }

    const int32_t tableEntries = truncToInt(b);
    if (tableEntries > 0) {
        reallocate(engine.waveA, tableEntries);
        reallocate(engine.waveB, tableEntries);
        reallocate(engine.sineTable, tableEntries);
        engine.waveCapacity = tableEntries;
        if (engine.sineTable != nullptr) {
            const float w = static_cast<float>(kTwoPi / static_cast<double>(tableEntries));
            for (int32_t i = 0; i < tableEntries; ++i) engine.sineTable[i] = std::sin(static_cast<float>(i) * w);
        }
    }

    if (r != 0.0f)
        for (Voice& voice : engine.voices) voice.microsPerSample = 1000000.0f / r;
    engine.sampleRate = r;
    engine.tableLength = tableEntries;

    const int32_t fadeEntries = truncToInt(r * 0.05f);
    if (fadeEntries > 0) {
        reallocate(engine.fadeTable, fadeEntries);
        engine.fadeCapacity = fadeEntries;
        if (engine.fadeTable != nullptr) {
            const float s = static_cast<float>(kPi / static_cast<double>(fadeEntries));
            for (int32_t k = 0; k < fadeEntries; ++k) {
                const float x = static_cast<float>(static_cast<double>(static_cast<float>(k) * s) - kHalfPi);
                engine.fadeTable[k] = (std::sin(x) + 1.0f) * 0.5f;
            }
        }
    }
    engine.fadeLength = fadeEntries;
    if (fadeEntries > 0) repointCurves(engine);
}

}  // namespace fennomar
