// The audio thread's side: MIDI intake, block splitting and the per-channel controller state.
#include <cmath>
#include <cstring>

#include "dsp/math.h"
#include "shell/block_splitter.h"
#include "shell/qel_vst.h"

namespace fennomar {

namespace {

constexpr float kControllerScale = 0.007874016f;  // nearest 1/127
constexpr float kSemitone = 0.083333336f;         // nearest 1/12
constexpr float kBendScale = 1.0f / 8192.0f;
constexpr int kMaxOutputs = 16;

// Two straight lines meet at the centre 8192: full bend down divides by ratio, full bend up nearly
// multiplies by it. With ratio 2, 0 gives 0.5, 4096 gives 0.75 and 12288 gives 1.5. A ratio of 0
// cannot be inverted, so the lower half then stays at 1.
float bendFactorFor(int32_t b, float ratio) {
    if (b > 8192) return static_cast<float>(b - 8192) * kBendScale * (ratio - 1.0f) + 1.0f;
    if (b == 8192) return 1.0f;
    const float q = ratio != 0.0f ? 1.0f / ratio : 1.0f;
    return q + (1.0f - q) * static_cast<float>(b) * kBendScale;
}

void applyController(ChannelState& channel, uint8_t controller, uint8_t v) {
    switch (controller) {
    // Counts only while both parameter numbers are 0: v is then the bend range in semitones, 12
    // giving ratio 2. bendFactor is left alone here; the 0xE0 branch derives it from the ratio.
    case 6:
        if (channel.rpnLsb == 0 && channel.rpnMsb == 0)
            channel.bendRatio = power(2.0f, static_cast<float>(v) * kSemitone);
        break;
    case 7: channel.ccVolume = static_cast<float>(v) * kControllerScale; break;
    case 10:
        // Moving away from the centre 63 changes only the opposite side, down to 0 at the end: 127
        // gives left 1 - 64 / 64 = 0, and 0 gives right 0.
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

}  // namespace

int32_t qelVst::processEvents(vst::VstEvents* events) {
    if (suspended != 0) return 0;
    const int32_t n = events->numEvents;
    if (n <= 0) return 1;
    // Room for all n is made up front, so the loop can append unchecked. On failure the whole
    // batch is dropped and earlier events stay queued.
    if (!reserveQueue(eventQueue, n)) return 1;
    // The interface declares two entries; the host's list runs on for n of them, so it is read
    // through a pointer to the first.
    const vst::VstEvent* const* list = &events->events[0];
    for (int32_t i = 0; i < n; ++i) {
        const vst::VstEvent* event = list[i];
        if (event == nullptr || event->type != vst::kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        QueuedEvent& entry = eventQueue.entries[eventQueue.count++];
        entry.frameOffset = midi->deltaFrames;
        entry.status = static_cast<uint8_t>(midi->midiData[0]);
        entry.data1 = static_cast<uint8_t>(midi->midiData[1]);
        entry.data2 = static_cast<uint8_t>(midi->midiData[2]);
    }
    return 1;
}

void qelVst::applyQueuedEvent(const QueuedEvent& event) {
    const uint8_t kind = event.status & 0xF0;
    if (kind == 0xF0) return;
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
        // Each key still marked as held gets its own note-off before the controller itself reaches
        // handleMidi. A note-on with velocity 0 has stored 0, so its key is skipped.
        if (event.data1 == 120 || event.data1 == 123) {
            for (int16_t k = 0; k < 128; ++k) {
                if (channel.keyVelocity[k] == 0) continue;
                channel.keyVelocity[k] = 0;
                enterEngine(busy);
                handleMidi(instrument, 0x80, k, 0);
                leaveEngine(busy);
            }
        }
        break;
    case 0xE0: {
        // data1 holds the low seven bits: 0 and 64 give the centre 8192, 127 and 127 give 16383.
        const int32_t b = event.data1 + 128 * event.data2;
        channel.bendFactor = bendFactorFor(b, channel.bendRatio);
        value1 = static_cast<int16_t>(b);
        break;
    }
    default: break;
    }
    enterEngine(busy);
    handleMidi(instrument, kind, value1, event.data2);
    leaveEngine(busy);
}

void qelVst::processReplacing(float** /*inputs*/, float** outputs, int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    const int outputCount = instrument.numOutputs < kMaxOutputs ? instrument.numOutputs : kMaxOutputs;
    // Returns before any sample is written; the queued events wait for the next block.
    for (int c = 0; c < outputCount; ++c)
        if (outputs[c] == nullptr) return;
    // Frames that are not rendered (skipped while an engine change runs, or after a
    // suspension) stay silent.
    for (int c = 0; c < outputCount; ++c) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(sampleFrames));

    float* subBlock[kMaxOutputs];
    // With 256 frames, one event at 100 and maxSubBlock 64, this renders 64 and 36 frames, applies
    // the event, then renders 64, 64 and 28.
    const int32_t applied = splitBlock(
        sampleFrames, eventQueue.entries, eventQueue.count, instrument.maxSubBlock, [this] { return suspended != 0; },
        [&](int32_t first, int32_t length) {
            // Only the rendering is skipped: position and events move on, so key and controller
            // state keep up.
            if (busy.editorBusy != 0) return;
            for (int c = 0; c < outputCount; ++c) subBlock[c] = outputs[c] + first;
            enterEngine(busy);
            renderBlock(instrument, subBlock, length);
            leaveEngine(busy);
        },
        [this](const QueuedEvent& event) { applyQueuedEvent(event); });
    // A suspension can end the walk early; events not yet applied move to the front and stay
    // queued.
    dropApplied(eventQueue, applied);
}

}  // namespace fennomar
