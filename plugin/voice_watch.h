// What happened to the eight voices during a block, for formats whose hosts are told when a
// note's voice ends: which note-on took which voice (or took none), and which voice became
// free at which frame. Recorded by the block driver only while a format asks for it, by
// comparing the voices' states before and after each sub-block and each MIDI event, so the
// renderer itself does no extra work. Audio thread.
#pragma once

#include <cstdint>

#include "voice/voice.h"

namespace fennomar {

struct ToneEngine;

enum VoiceChangeKind : uint8_t {
    kVoiceStarted = 0,  // a note-on took voice
    kVoiceDropped = 1,  // a note-on found no voice (all eight busy, or key 0); voice is -1
    kVoiceFreed = 2,    // voice became free: its release reached silence
};

struct VoiceChange {
    int32_t frame;    // within the block that recorded it, 0 .. frames - 1
    int8_t voice;     // slot 0..7, -1 for kVoiceDropped
    uint8_t kind;     // VoiceChangeKind
    uint8_t channel;  // the MIDI channel (0..15) of the note-on that took the voice
    uint8_t key;      // the key the voice played
};

// Changes one block may record; eight voices free at most eight times per sub-block, so only
// a block with very many note-ons loses any (counted in lost).
constexpr int32_t kVoiceChangeCapacity = 64;

struct VoiceWatch {
    bool enabled;  // set by the format before processing starts
    int32_t count;
    int32_t lost;  // changes of this block that did not fit
    VoiceChange changes[kVoiceChangeCapacity];
    // The note-on that took each voice that sounds: its channel and key.
    uint8_t channel[kVoiceCount];
    uint8_t noteKey[kVoiceCount];
    // The voices before the sub-block in progress: bit v set when voice v is not free, and the
    // sample count of each, which the renderer clears when it frees a voice.
    uint8_t sounding;
    int32_t sampleCount[kVoiceCount];
};

// Bit v set when voice v of engine is not free.
uint8_t soundingVoices(const ToneEngine& engine);

// Around one sub-block of length frames starting at frame first (inside the engine window).
void watchBeforeSubBlock(VoiceWatch& watch, const ToneEngine& engine);
void watchAfterSubBlock(VoiceWatch& watch, const ToneEngine& engine, int32_t first, int32_t length);

// After one MIDI event applied at frame, with the voices that sounded before it: a note-on's
// voice (or none) and any voice the event freed.
void watchAfterEvent(VoiceWatch& watch, const ToneEngine& engine, uint8_t soundingBefore, int32_t frame, uint8_t status,
                     uint8_t data1, uint8_t data2);

}  // namespace fennomar
