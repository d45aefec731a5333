// The voice changes of a block, read from the voices' states around sub-blocks and events.
#include "plugin/voice_watch.h"

#include "tone/tone_engine.h"
#include "voice/envelope.h"

namespace fennomar {

namespace {

void record(VoiceWatch& watch, const VoiceChange& change) {
    if (watch.count >= kVoiceChangeCapacity) {
        ++watch.lost;
        return;
    }
    watch.changes[watch.count++] = change;
}

// The frame within the sub-block at which a released voice became free: the renderer frees
// it at the end of the first frame whose amplitude level is exactly 0, evaluated at the
// voice's sample count of that frame. Replayed on a copy with its note's key and the count
// it had when the sub-block began (its stages and held levels do not change during a release).
int32_t freedAt(const Voice& after, int8_t key, int32_t sampleCount, int32_t length) {
    Voice copy = after;
    copy.state = Released;
    copy.key = key;
    for (int32_t i = 0; i < length; ++i) {
        copy.sampleCount = static_cast<int32_t>(static_cast<uint32_t>(sampleCount) + static_cast<uint32_t>(i));
        if (envelopeLevel(copy, 0) == 0.0f) return i;
    }
    return length - 1;
}

}  // namespace

uint8_t soundingVoices(const ToneEngine& engine) {
    uint8_t bits = 0;
    for (int v = 0; v < kVoiceCount; ++v) bits |= engine.voices[v].state != Free ? uint8_t(1u << v) : uint8_t{0};
    return bits;
}

void watchBeforeSubBlock(VoiceWatch& watch, const ToneEngine& engine) {
    uint8_t bits = 0;
    for (int v = 0; v < kVoiceCount; ++v) {
        const Voice& voice = engine.voices[v];
        bits |= voice.state != Free ? uint8_t(1u << v) : uint8_t{0};
        watch.sampleCount[v] = voice.sampleCount;
    }
    watch.sounding = bits;
}

void watchAfterSubBlock(VoiceWatch& watch, const ToneEngine& engine, int32_t first, int32_t length) {
    const uint8_t freed = static_cast<uint8_t>(watch.sounding & ~soundingVoices(engine));
    if (freed == 0) return;
    // Appended in frame order (voices in index order at one frame), as hosts take them.
    const int32_t start = watch.count;
    for (int v = 0; v < kVoiceCount; ++v) {
        if ((freed & (1u << v)) == 0) continue;
        const VoiceChange change{
            first + freedAt(engine.voices[v], static_cast<int8_t>(watch.noteKey[v]), watch.sampleCount[v], length),
            static_cast<int8_t>(v), kVoiceFreed, watch.channel[v], watch.noteKey[v]};
        if (watch.count >= kVoiceChangeCapacity) {
            ++watch.lost;
            continue;
        }
        int32_t i = watch.count++;
        while (i > start && watch.changes[i - 1].frame > change.frame) {
            watch.changes[i] = watch.changes[i - 1];
            --i;
        }
        watch.changes[i] = change;
    }
}

void watchAfterEvent(VoiceWatch& watch, const ToneEngine& engine, uint8_t soundingBefore, int32_t frame, uint8_t status,
                     uint8_t data1, uint8_t data2) {
    const uint8_t now = soundingVoices(engine);
    const uint8_t channel = status & 0x0F;
    // Voices an event frees at once (the engine's events only release; kept for completeness).
    const uint8_t freed = static_cast<uint8_t>(soundingBefore & ~now);
    for (int v = 0; v < kVoiceCount; ++v)
        if ((freed & (1u << v)) != 0)
            record(watch, {frame, static_cast<int8_t>(v), kVoiceFreed, watch.channel[v], watch.noteKey[v]});
    // A note-on as the engine takes it: status 0x9n, a key 0..127, a velocity other than 0.
    if ((status & 0xF0) != 0x90 || data1 >= 128 || data2 == 0) return;
    const uint8_t taken = static_cast<uint8_t>(now & ~soundingBefore);
    for (int v = 0; v < kVoiceCount; ++v) {
        if ((taken & (1u << v)) == 0) continue;
        watch.channel[v] = channel;
        watch.noteKey[v] = data1;
        record(watch, {frame, static_cast<int8_t>(v), kVoiceStarted, channel, data1});
        return;
    }
    record(watch, {frame, -1, kVoiceDropped, channel, data1});
}

}  // namespace fennomar
