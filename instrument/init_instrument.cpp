/*
 * Sets up and tears down the Instrument record in three steps. The defaults zero the record and
 * store the rate and library path; initialisation then overrides part of them and builds the
 * heap-allocated engine with its bank; release destroys that engine. The order matters, because
 * initialisation reads the rate and adds to the feature flags that the defaults stored.
 */
#include <cstring>
#include <new>

#include "instrument/developer_file.h"
#include "instrument/instrument.h"
#include "program/factory_programs.h"
#include "program/program_record.h"

namespace fennomar {

void setInstrumentDefaults(Instrument& instrument, float sampleRate, int32_t maxSubBlock, char* modulePath) {
    // A plain record: all-zero bytes are its empty state (the atomics included).
    std::memset(static_cast<void*>(&instrument), 0, sizeof instrument);
    for (std::atomic<float>& value : instrument.paramValues) value.store(0.0f);
    instrument.sampleRate = sampleRate;
    instrument.maxSubBlock = maxSubBlock;
    instrument.numInputs = 1;
    instrument.numOutputs = 1;
    instrument.vendorLength = 64;
    instrument.productLength = 64;
    instrument.paramTextLength = 8;
    instrument.featureFlags = kReceivesVstEvents | kReceivesVstMidiEvent;
    instrument.isSynth = 0;
    instrument.usesChunks = 0;
    instrument.modulePath = modulePath;
    instrument.engine = nullptr;
    for (ChannelState& channel : instrument.channels) initChannelState(channel);
    instrument.editorWindow = nullptr;
    instrument.editorWidth = 512;
    instrument.editorHeight = 256;
    instrument.editorScale = 1.0f;
    instrument.controls = nullptr;
    instrument.onControlEvent = nullptr;
    instrument.fullRedraw = 0;
}

void initInstrument(Instrument& instrument) {
    instrument.featureFlags |= kHasEditorFeature;
    instrument.nameTable = kStringTable;
    instrument.version = 301;
    instrument.numPrograms = kBankSize;
    instrument.numParams = kParamCount;
    // Four characters packed with the first in the highest byte: 0x51, 0x7A, 0x76, 0x6B give
    // 0x517A766B.
    instrument.uniqueId = ('Q' << 24) | ('z' << 16) | ('v' << 8) | 'k';
    instrument.numInputs = 2;
    instrument.numOutputs = 2;
    instrument.isSynth = 1;
    instrument.usesChunks = 1;

    // A failed allocation leaves engine null, which the instrument's operations test for, so the
    // description and editor fields stay usable.
    ToneEngine* engine = new (std::nothrow) ToneEngine();
    if (engine != nullptr) constructEngine(*engine);
    instrument.engine = engine;

    instrument.editorWidth = 364;
    instrument.editorHeight = 104;
    instrument.editorScale = 1.0f;
    instrument.onControlEvent = loadDeveloperFile;

    // Replaces the default for channel 0 alone, the one channel that handleMidi and renderBlock
    // pass to the engine.
    instrument.channels[0].bendRatio = 1.09f;

    if (engine == nullptr) return;
    engine->volume = 1.0f;
    engine->volumeStep = 0.0f;
    engine->bend = 1.0f;
    engine->bendStep = 0.0f;
    for (int k = 0; k < kBankSize; ++k) {
        engine->bank[k] = factoryRow(k);
        stampHeader(engine->bank[k]);
    }
    completeEngineInit(*engine, instrument.sampleRate);
}

// Clearing the pointer makes a second call return at once.
void releaseInstrument(Instrument& instrument) {
    if (instrument.engine == nullptr) return;
    destroyEngine(*instrument.engine);
    delete instrument.engine;
    instrument.engine = nullptr;
}

}  // namespace fennomar
