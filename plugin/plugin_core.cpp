// The core's life: construction with the instrument and its control list, the rate and block
// size, suspension.
#include "plugin/plugin_core.h"

#include "layout/layout.h"
#include "tone/sample_rate_setup.h"
#include "tone/tone_engine.h"

namespace fennomar {

void initPlugin(PluginCore& core, float sampleRate, int32_t maxSubBlock) {
    initQueue(core.eventQueue);
    core.engineReady = 0;
    core.busy.audioBusy = 0;
    core.busy.editorBusy = 0;
    core.suspended = 1;

    Instrument& instrument = core.instrument;
    setInstrumentDefaults(instrument, sampleRate, maxSubBlock, processModulePath());
    instrument.busy = &core.busy;
    initInstrument(instrument);
    instrument.onControlEvent = coreControlEvent;
    if (instrument.numInputs > 16) instrument.numInputs = 16;
    if (instrument.numOutputs > 16) instrument.numOutputs = 16;
    for (std::atomic<float>& value : instrument.paramValues) value = 0.0f;
    // The editor's control list exists before any host call can reach it: parameter changes
    // from the audio thread walk it while an editor may open on another thread.
    buildLayout(instrument);
    core.engineReady = 1;
}

void releasePlugin(PluginCore& core) {
    core.suspended = 1;
    releaseInstrument(core.instrument);
    releaseQueue(core.eventQueue);
}

float setPluginSampleRate(PluginCore& core, float newRate) {
    // Hosts may set the rate while the audio thread runs: the tables are built outside the
    // exclusion and only made current under it (setupSampleRate, which also stores the rate in
    // the instrument). A host that sends the rate the engine already has (hosts do on every
    // start of playback) changes nothing.
    const float rate = usableSampleRate(newRate);
    Instrument& instrument = core.instrument;
    Writing writing(instrument);
    if (instrument.engine != nullptr && !preparedFor(*instrument.engine, rate)) setupSampleRate(instrument, rate);
    return rate;
}

void suspendPlugin(PluginCore& core) { core.suspended = 1; }

void resumePlugin(PluginCore& core) {
    // Normally a no-op: the queue was prepared at construction.
    prepareQueue(core.eventQueue);
    core.suspended = 0;
}

}  // namespace fennomar
