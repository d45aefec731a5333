// Sample-rate setup: per-key phase steps, the wave, sine and fade tables and the voices' time
// base. Planned on the thread on which the host sets the rate, outside the engine exclusion;
// only the commit runs under it (the effect raises editorBusy around it). Never on the audio
// thread.
#include "tone/sample_rate_setup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dsp/math.h"
#include "dsp/numeric.h"
#include "dsp/table_read.h"
#include "tone/wave_builder.h"

namespace fennomar {

namespace {

// count floats.
float* allocateFloats(size_t count) {
    return count > 0 ? static_cast<float*>(std::calloc(count, sizeof(float))) : nullptr;
}

// A table of count entries with room for its interpolation pairs after them.
float* allocateTable(int32_t count) { return allocateFloats(tableFloats(count)); }

// Two blocks of count floats: both or neither.
void allocatePair(float*& table, float*& spare, size_t count) {
    table = allocateFloats(count);
    spare = allocateFloats(count);
    if (table != nullptr && spare != nullptr) return;
    std::free(table);
    std::free(spare);
    table = spare = nullptr;
}

// Puts fresh in place of table and keeps the replaced block for release.
void replace(float*& table, float*& fresh, float*& released) {
    released = table;
    table = fresh;
    fresh = nullptr;
}

// Sounding envelopes keep a pointer to the stage curve: point them all at the new table so
// that none reads a block that is about to be released.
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

void planSampleRate(const ToneEngine& engine, float sampleRate, RateSetup& setup) {
    std::memset(&setup, 0, sizeof setup);
    const float r = usableSampleRate(sampleRate);
    setup.sampleRate = r;

    setup.scannerLineWanted = needsFreshLine(engine.scanner, r);
    if (setup.scannerLineWanted) {
        setup.scannerLine = allocateScannerLine(r);
        setup.scannerLineEntries = scannerLineEntries(r);
    }
    const int32_t delayEntries = levelDelayCapacity(r);
    if (delayEntries > 0) {
        setup.levelDelayCapacity = delayEntries;
        allocatePair(setup.levelDelayBuffer, setup.levelDelaySpare, static_cast<size_t>(delayEntries));
    }

    const float b = r * 0.01f;
    for (int n = 0; n < kKeyCount; ++n) {
        int32_t period = truncToInt(r / noteFrequency[n] + 0.5f);
        if (period < 1) period = 1;
        setup.phaseStep[n] = b / static_cast<float>(period);
    }

    const int32_t tableEntries = truncToInt(b);
    setup.tableEntries = tableEntries > 0 ? tableEntries : 0;
    if (tableEntries > 0) {
        // Each table with room for its pairs; the new waves are silent, and so are their pairs.
        allocatePair(setup.waveA, setup.spareWaveA, tableFloats(tableEntries));
        allocatePair(setup.waveB, setup.spareWaveB, tableFloats(tableEntries));
        setup.sineTable = allocateTable(tableEntries);
        setup.waveScratch = allocateFloats(static_cast<size_t>(waveScratchEntries(tableEntries)));
        if (setup.sineTable != nullptr) {
            const float w = static_cast<float>(kTwoPi / static_cast<double>(tableEntries));
            for (int32_t i = 0; i < tableEntries; ++i) setup.sineTable[i] = static_cast<float>(i) * w;
            sineLanes(setup.sineTable, setup.sineTable, tableEntries);
            float* pairs = tablePairs(setup.sineTable, tableEntries);
            fillPeriodPairs(setup.sineTable, tableEntries, pairs);
            bool bounded = true;
            for (int32_t i = 0; i < 2 * tableEntries; ++i) bounded = bounded && std::fabs(pairs[i]) <= 1000.0f;
            setup.sineBounded = bounded;
        }
    }

    const int32_t fadeEntries = truncToInt(r * 0.05f);
    setup.fadeEntries = fadeEntries > 0 ? fadeEntries : 0;
    if (fadeEntries > 0) {
        setup.fadeTable = allocateTable(fadeEntries);  // the curve, then the pairs of its first F - 1 entries
        if (setup.fadeTable != nullptr) {
            const float s = static_cast<float>(kPi / static_cast<double>(fadeEntries));
            float* fade = setup.fadeTable;
            for (int32_t k = 0; k < fadeEntries; ++k)
                fade[k] = static_cast<float>(static_cast<double>(static_cast<float>(k) * s) - kHalfPi);
            sineLanes(fade, fade, fadeEntries);
            for (int32_t k = 0; k < fadeEntries; ++k) fade[k] = (fade[k] + 1.0f) * 0.5f;
            float* pairs = tablePairs(fade, fadeEntries);
            for (int32_t k = 0; k + 1 < fadeEntries; ++k) {
                pairs[2 * k] = fade[k];
                pairs[2 * k + 1] = fade[k + 1] - fade[k];
            }
        }
    }
}

ProgramStorage rateStorage(const ToneEngine& engine, const RateSetup& setup) {
    ProgramStorage storage = spareStorage(engine);
    if (setup.tableEntries > 0) {
        storage.waveA = setup.spareWaveA;
        storage.waveB = setup.spareWaveB;
        storage.scratch = setup.waveScratch;
        storage.capacity = setup.tableEntries;
    }
    if (setup.scannerLineWanted) storage.scannerLine = ScannerLine{setup.scannerLine, setup.scannerLineEntries, true};
    if (setup.levelDelayCapacity > 0)
        storage.levelDelay = LevelDelayStorage{setup.levelDelaySpare, setup.levelDelayCapacity};
    return storage;
}

void commitSampleRate(ToneEngine& engine, RateSetup& setup) {
    const float r = setup.sampleRate;
    std::memcpy(engine.phaseStep, setup.phaseStep, sizeof engine.phaseStep);
    if (setup.tableEntries > 0) {
        replace(engine.waveA, setup.waveA, setup.released[0]);
        replace(engine.waveB, setup.waveB, setup.released[1]);
        replace(engine.spareWaveA, setup.spareWaveA, setup.released[2]);
        replace(engine.spareWaveB, setup.spareWaveB, setup.released[3]);
        replace(engine.sineTable, setup.sineTable, setup.released[4]);
        engine.sineBounded = setup.sineBounded;
        replace(engine.waveScratch, setup.waveScratch, setup.released[5]);
        engine.waveCapacity = setup.tableEntries;
    }
    if (r != 0.0f)
        for (Voice& voice : engine.voices) voice.microsPerSample = 1000000.0f / r;
    engine.sampleRate = r;
    engine.tableLength = setup.tableEntries;
    if (setup.fadeEntries > 0) {
        replace(engine.fadeTable, setup.fadeTable, setup.released[6]);
        engine.fadeCapacity = setup.fadeEntries;
    }
    engine.fadeLength = setup.fadeEntries;
    if (setup.fadeEntries > 0) repointCurves(engine);
    if (setup.scannerLineWanted) {
        setup.released[7] = replaceScannerLine(engine.scanner, setup.scannerLine, setup.scannerLineEntries);
        setup.scannerLine = nullptr;
        engine.scanner.preparedRate = 0.0f;
    }
    if (setup.levelDelayCapacity > 0) {
        LevelDelay& delay = engine.levelDelay;
        replace(delay.buffer, setup.levelDelayBuffer, setup.released[8]);
        replace(engine.levelDelaySpare, setup.levelDelaySpare, setup.released[9]);
        engine.levelDelayCapacity = delay.buffer != nullptr ? setup.levelDelayCapacity : 0;
        delay.length = 0;
        delay.inverseLength = 0.0f;
        delay.position = 0;
        delay.levelSum = 0.0f;
    }
    unsettle(engine);
}

void releaseSampleRate(RateSetup& setup) {
    for (float*& block : setup.released) {
        std::free(block);
        block = nullptr;
    }
    for (float** fresh :
         {&setup.waveA, &setup.waveB, &setup.spareWaveA, &setup.spareWaveB, &setup.waveScratch, &setup.sineTable,
          &setup.fadeTable, &setup.scannerLine, &setup.levelDelayBuffer, &setup.levelDelaySpare}) {
        std::free(*fresh);
        *fresh = nullptr;
    }
}

bool preparedFor(const ToneEngine& engine, float sampleRate) {
    const float r = usableSampleRate(sampleRate);
    if (engine.sampleRate != r || r != sampleRate) return false;
    // Rate 0 keeps whatever tables there are; the engine holds 0 only after a setup for it.
    if (r == 0.0f) return true;
    return engine.waveA != nullptr && engine.waveB != nullptr && engine.spareWaveA != nullptr &&
           engine.spareWaveB != nullptr && engine.sineTable != nullptr && engine.fadeTable != nullptr &&
           engine.waveScratch != nullptr && engine.tableLength == truncToInt(r * 0.01f) &&
           engine.fadeLength == truncToInt(r * 0.05f) && !needsFreshLine(engine.scanner, r) &&
           (levelDelayCapacity(r) == 0 || engine.levelDelayCapacity == levelDelayCapacity(r));
}

}  // namespace fennomar
