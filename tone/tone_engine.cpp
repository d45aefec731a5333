/*
 * Gives a tone engine its starting state and takes its storage away again. constructEngine comes
 * first and turns raw fields into known values; completeEngineInit then relies on them, selects
 * bank entry 0 and builds the shaper table. The rate-dependent tables stay absent until
 * commitSampleRate swaps them in, and destroyEngine frees whatever is held by then.
 */
#include "tone/tone_engine.h"

#include "dsp/saturation.h"
#include "dsp/math.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace fennomar {

// Hz per key. planSampleRate divides by these entries, so they must be filled before any rate is
// planned.
float noteFrequency[kKeyCount];

void fillNoteFrequency() {
    static std::once_flag filled;
    // The table is shared by all engines: concurrent callers wait here until the one fill is
    // complete.
    std::call_once(filled, [] {
        // Key 69 gives 440 Hz; twelve keys up, 12 * 0.083333336 is about 1, so key 81 gives about
        // 880 Hz.
        for (int n = 0; n < kKeyCount; ++n)
            noteFrequency[n] = power(2.0f, static_cast<float>(n - 69) * 0.083333336f) * 440.0f;
    });
}

namespace {

// Zero-filled, to be released with std::free; null when the allocation fails.
template <class T>
T* allocateArray(int32_t count) {
    return static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
}

}  // namespace

void constructEngine(ToneEngine& engine) {
    engine.shaperSize = 256;
    engine.shaperTable = nullptr;
    engine.shaperDrive = 1.0f;
    for (Voice& voice : engine.voices) {
        std::memset(&voice, 0, sizeof voice);
        voice.state = Free;
    }
    initBiquad(engine.highPass);
    initBiquad(engine.lowPass);
    initBiquad(engine.bandPass);
    initScanner(engine.scanner);
    std::memset(&engine.levelDelay, 0, sizeof engine.levelDelay);
    engine.levelDelaySpare = nullptr;
    engine.levelDelayCapacity = 0;
    engine.silence = SilenceState{};
}

void completeEngineInit(ToneEngine& engine, float sampleRate) {
    engine.program = &engine.bank[0];
    // preparedFor also checks the table pointers, so a nonzero rate noted here does not yet count
    // as prepared.
    engine.sampleRate = sampleRate;
    // Overwritten without being freed, so the engine must not own tables at this point.
    engine.waveA = engine.waveB = engine.sineTable = engine.fadeTable = nullptr;
    engine.spareWaveA = engine.spareWaveB = engine.waveScratch = nullptr;
    engine.waveCapacity = engine.fadeCapacity = 0;
    engine.sineBounded = false;
    fillNoteFrequency();
    for (Voice& voice : engine.voices) {
        // Rate 0 would divide by zero and keeps the old value; 48000 Hz gives about 20.83.
        if (sampleRate != 0.0f) voice.microsPerSample = 1000000.0f / sampleRate;
        voice.state = Free;
        voice.velocity = voice.releaseVelocity = 0;
        voice.sampleCount = 0;
        for (int e = 0; e < kEnvelopesPerVoice; ++e) {
            voice.stages[e] = EnvelopeStages{};
            voice.levels[e] = voice.heldLevels[e] = 0.0f;
        }
    }
    // planProgram sets only the filters' frequencies, so type and q have to be right from here on.
    engine.highPass.type = HighPass;
    engine.highPass.q = 0.9f;
    engine.highPass.frequency = engine.bank[0].hpfFreq;
    engine.lowPass.type = LowPass;
    engine.lowPass.q = 0.9f;
    engine.lowPass.frequency = engine.bank[0].lpfFreq;
    engine.bandPass.type = BandPass;
    engine.bandPass.q = 0.3f;
    engine.bandPass.frequency = 1500.0f;
    engine.scanner.scanRate = 5.0f;
    engine.scanner.baseDelay = 0.01f;
    engine.scanner.depth = 0.5f;
    engine.scanner.wetMix = 1.0f;
    engine.levelDelay.mix = 1.0f;
    engine.shaperSize = kShaperSize;
    // Needs null or an owned block, which constructEngine ensures; a repeated call then doesn't
    // leak.
    std::free(engine.shaperTable);
    engine.shaperTable = allocateArray<float>(kShaperSize);
    if (engine.shaperTable != nullptr) buildShaperTable(engine.shaperTable, kShaperSize);
    unsettle(engine);
}

// Limits n to what the wave tables can hold: with a capacity of 480, 960 gives 480 and -5 gives 0.
int32_t waveEntries(const ToneEngine& engine, int32_t n) {
    if (n < 0) return 0;
    return n < engine.waveCapacity ? n : engine.waveCapacity;
}

void destroyEngine(ToneEngine& engine) {
    std::free(engine.waveA);
    std::free(engine.waveB);
    std::free(engine.sineTable);
    std::free(engine.fadeTable);
    std::free(engine.spareWaveA);
    std::free(engine.spareWaveB);
    std::free(engine.waveScratch);
    // Cleared pointers make a second call harmless, since freeing null does nothing.
    engine.waveA = engine.waveB = engine.sineTable = engine.fadeTable = nullptr;
    engine.spareWaveA = engine.spareWaveB = engine.waveScratch = nullptr;
    engine.waveCapacity = engine.fadeCapacity = 0;
    std::free(engine.levelDelay.buffer);
    std::free(engine.levelDelaySpare);
    engine.levelDelay.buffer = engine.levelDelaySpare = nullptr;
    engine.levelDelayCapacity = 0;
    engine.levelDelay.length = 0;
    engine.levelDelay.inverseLength = 0.0f;
    releaseScanner(engine.scanner);
    std::free(engine.shaperTable);
    engine.shaperTable = nullptr;
}

}  // namespace fennomar
