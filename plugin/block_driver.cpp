// The audio thread's side: event intake, block splitting and the per-channel controller state.
#include <algorithm>
#include <cstring>

#include "dsp/math.h"
#include "plugin/block_splitter.h"
#include "plugin/plugin_core.h"
#include "tone/tone_engine.h"

namespace fennomar {

namespace {

constexpr float kControllerScale = 0.007874016f;  // nearest 1/127
constexpr float kSemitone = 0.083333336f;         // nearest 1/12
constexpr float kBendScale = 1.0f / 8192.0f;
constexpr int kMaxOutputs = 16;

float bendFactorFor(int32_t b, float ratio) {
    if (b > 8192) return static_cast<float>(b - 8192) * kBendScale * (ratio - 1.0f) + 1.0f;
    if (b == 8192) return 1.0f;
    const float q = ratio != 0.0f ? 1.0f / ratio : 1.0f;
    return q + (1.0f - q) * static_cast<float>(b) * kBendScale;
}

void applyController(ChannelState& channel, uint8_t controller, uint8_t v) {
    switch (controller) {
    case 6:
        if (channel.rpnLsb == 0 && channel.rpnMsb == 0)
            channel.bendRatio = power(2.0f, static_cast<float>(v) * kSemitone);
        break;
    case 7: channel.ccVolume = static_cast<float>(v) * kControllerScale; break;
    case 10:
        if (v == 63) {
            channel.panLeft = channel.panRight = 1.0f;
        } else if (v > 63) {
            channel.panLeft = 1.0f - static_cast<float>(v - 63) * 0.015625f;
            channel.panRight = 1.0f;
        } else {
            channel.panLeft = 1.0f;
            channel.panRight = static_cast<float>(v) * 0.016190477f;
        }
        break;
    case 11: channel.ccExpression = static_cast<float>(v) * kControllerScale; break;
    case 100: channel.rpnLsb = v; break;
    case 101: channel.rpnMsb = v; break;
    default: break;
    }
}

void applyMidi(PluginCore& core, const QueuedEvent& event) {
    const uint8_t kind = event.status & 0xF0;
    if (kind == 0xF0) return;
    Instrument& instrument = core.instrument;
    ChannelState& channel = instrument.channels[event.status & 0x0F];
    int16_t value1 = event.data1;
    switch (kind) {
    case 0x80:
        if (event.data1 < 128) channel.keyVelocity[event.data1] = 0;
        break;
    case 0x90:
        if (event.data1 < 128) channel.keyVelocity[event.data1] = event.data2;
        break;
    case 0xB0:
        applyController(channel, event.data1, event.data2);
        if (event.data1 == 120 || event.data1 == 123) {
            for (int16_t k = 0; k < 128; ++k) {
                if (channel.keyVelocity[k] == 0) continue;
                channel.keyVelocity[k] = 0;
                enterEngine(core.busy);
                handleMidi(instrument, 0x80, k, 0);
                leaveEngine(core.busy);
            }
        }
        break;
    case 0xE0: {
        const int32_t b = event.data1 + 128 * event.data2;
        channel.bendFactor = bendFactorFor(b, channel.bendRatio);
        value1 = static_cast<int16_t>(b);
        break;
    }
    default: break;
    }
    enterEngine(core.busy);
    handleMidi(instrument, kind, value1, event.data2);
    leaveEngine(core.busy);
}

// A MIDI event with the voices it starts or frees recorded at frame, when a format asks.
void applyWatchedMidi(PluginCore& core, const QueuedEvent& event, int32_t frame) {
    ToneEngine* engine = core.instrument.engine;
    if (!core.voiceWatch.enabled || engine == nullptr) {
        applyMidi(core, event);
        return;
    }
    // Only the audio thread writes a voice's state and key (the writers change curves and
    // rates), so these reads need no engine window.
    const uint8_t before = soundingVoices(*engine);
    applyMidi(core, event);
    watchAfterEvent(core.voiceWatch, *engine, before, frame, event.status, event.data1, event.data2);
}

// False when the event is held back for a later block: a program selection while another
// thread's writer builds (the audio thread never waits for one).
bool applyQueuedEvent(PluginCore& core, const QueuedEvent& event, int32_t frame) {
    switch (event.kind) {
    case kQueuedMidi: applyWatchedMidi(core, event, frame); return true;
    case kQueuedParameter: setParam(core, event.data1, event.value); return true;
    case kQueuedProgram: return trySelectProgram(core, event.data1);
    default: return true;
    }
}

bool queueEvent(PluginCore& core, const QueuedEvent& event) {
    if (core.suspended != 0) return false;
    MidiEventQueue& queue = core.eventQueue;
    // The audio thread never grows the queue: an event beyond the prepared storage is dropped.
    if (queue.count >= queue.capacity) return false;
    queue.entries[queue.count++] = event;
    return true;
}

}  // namespace

void watchVoices(PluginCore& core, bool enabled) {
    core.voiceWatch.enabled = enabled;
    core.voiceWatch.count = core.voiceWatch.lost = 0;
}

int32_t takeVoiceChanges(PluginCore& core, VoiceChange* changes, int32_t capacity, int32_t* lost) {
    VoiceWatch& watch = core.voiceWatch;
    const int32_t count = std::min(watch.count, std::max(capacity, int32_t{0}));
    for (int32_t i = 0; i < count; ++i) changes[i] = watch.changes[i];
    if (lost != nullptr) *lost = watch.lost + (watch.count - count);
    watch.count = watch.lost = 0;
    return count;
}

bool reserveEvents(PluginCore& core, int32_t count) { return reserveQueue(core.eventQueue, count); }

bool hasRoomFor(const PluginCore& core, int32_t count) {
    return count <= core.eventQueue.capacity - core.eventQueue.count;
}

bool queueMidi(PluginCore& core, int32_t frameOffset, uint8_t status, uint8_t data1, uint8_t data2) {
    return queueEvent(core, QueuedEvent{frameOffset, status, data1, data2, kQueuedMidi, 0.0f});
}

bool queueParameter(PluginCore& core, int32_t frameOffset, int32_t index, float value) {
    if (index < 0 || index >= kParamCount) return false;
    return queueEvent(core, QueuedEvent{frameOffset, 0, static_cast<uint8_t>(index), 0, kQueuedParameter, value});
}

bool queueProgram(PluginCore& core, int32_t frameOffset, int32_t program) {
    if (program < 0 || program >= kBankSize) return false;
    return queueEvent(core, QueuedEvent{frameOffset, 0, static_cast<uint8_t>(program), 0, kQueuedProgram, 0.0f});
}

void renderPlugin(PluginCore& core, float* const* outputs, int32_t outputCount, int32_t frames) {
    // The renderer writes the instrument's two outputs.
    if (frames <= 0 || outputCount < 2) return;
    if (outputCount > kMaxOutputs) outputCount = kMaxOutputs;
    for (int c = 0; c < outputCount; ++c)
        if (outputs[c] == nullptr) return;
    // renderBlock writes every frame of the first two outputs it is given; the outputs beyond
    // them, and the frames that are not rendered (skipped while an engine change runs, or
    // after a suspension), are silent.
    const auto silence = [&](int32_t first, int32_t length, int from) {
        for (int c = from; c < outputCount; ++c)
            std::memset(outputs[c] + first, 0, sizeof(float) * static_cast<size_t>(length));
    };
    silence(0, frames, 2);

    Instrument& instrument = core.instrument;
    MidiEventQueue& queue = core.eventQueue;
    VoiceWatch& watch = core.voiceWatch;
    watch.count = watch.lost = 0;
    float* subBlock[kMaxOutputs];
    int32_t rendered = 0;  // frames the walk has passed: where the next event applies
    bool held = false;
    const int32_t applied = splitBlock(
        frames, queue.entries, queue.count, instrument.maxSubBlock, [&core] { return core.suspended != 0; },
        [&](int32_t first, int32_t length) {
            rendered = first + length;
            if (core.busy.editorBusy != 0) {
                silence(first, length, 0);
                return;
            }
            for (int c = 0; c < outputCount; ++c) subBlock[c] = outputs[c] + first;
            enterEngine(core.busy);
            const bool watching = watch.enabled && instrument.engine != nullptr;
            if (watching) watchBeforeSubBlock(watch, *instrument.engine);
            renderBlock(instrument, subBlock, length);
            if (watching) watchAfterSubBlock(watch, *instrument.engine, first, length);
            leaveEngine(core.busy);
        },
        [&](const QueuedEvent& event) {
            if (applyQueuedEvent(core, event, std::min(std::max(event.frameOffset, rendered), frames - 1))) return true;
            held = true;
            return false;
        });
    if (rendered < frames) silence(rendered, frames - rendered, 0);
    dropApplied(queue, applied);
    // Held events, and those after them, apply at the start of the next block, in their order.
    if (held)
        for (int32_t i = 0; i < queue.count; ++i) queue.entries[i].frameOffset = 0;
}

}  // namespace fennomar
