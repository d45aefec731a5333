// The very short delay whose read point follows the mean level of what it holds.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/processor_path.h"  // BaselineTag

namespace fennomar {

struct LevelDelay {
    float* buffer;        // owned, length entries
    float levelSum;       // running sum of |buffer[i]|
    float inverseLength;  // 1/length; 0 switches the stage off
    int32_t length;       // entries
    int32_t position;     // write position
    float levelFraction;  // |levelDelayTime| / 100, milliseconds
    float mix;            // wet share, 1.0
};

// Where a rebuild clears its buffer: a block of capacity entries that the audio thread is not
// reading (the engine's spare, or a fresh one that a rate setup brings). Prepared outside the
// audio thread at the rate's set-up, sized for the longest delay any program can ask for.
struct LevelDelayStorage {
    float* spare;
    int32_t capacity;
};

// What the rebuild computes: planned by a writer outside the engine exclusion (it clears the
// prepared spare), made current by applyLevelDelaySetup under it.
struct LevelDelaySetup {
    float levelFraction;
    int32_t length;
    float inverseLength;
    bool replaceBuffer;  // the cleared spare becomes the buffer, position and sum 0
    float* buffer;
};

// Entries of the delay for a program's levelDelayTime (units of 10 microseconds) at sampleRate.
int32_t levelDelayLength(int8_t levelDelayTime, float sampleRate);

// The longest levelDelayLength of any levelDelayTime at sampleRate: what the storage holds.
int32_t levelDelayCapacity(float sampleRate);

// Program application's rebuild for a program's levelDelayTime at sampleRate (Hz):
// levelFraction, length, and the storage's spare cleared for that length when it is not 0. A
// length of 0, or one that the storage cannot hold (absent after a failed allocation), switches
// the stage off (inverseLength 0). Allocates nothing: the audio thread may call it.
void planLevelDelay(int8_t levelDelayTime, float sampleRate, const LevelDelayStorage& storage, LevelDelaySetup& setup);

// Makes setup current: a few scalars and a pointer swap, under the engine exclusion. The
// buffer that it replaces becomes the spare (*spare), which the audio thread no longer reads.
// With a length of 0 the old buffer stays in place and untouched.
void applyLevelDelaySetup(LevelDelay& delay, float*& spare, LevelDelaySetup& setup);

// Delays count samples of buffer in place. Audio thread.
void process(LevelDelay& delay, float* buffer, int32_t count);

// The delay followed frame by frame through a sub-block, for renderers that run several
// stages in one loop; process() is this too. on is false while the stage is off.
struct LevelDelayRun {
    float* held;
    int32_t length;
    float span;     // length - 1
    float entries;  // length
    float inverseLength, mix, dry;
    float levelSum;
    int32_t position;
    bool on;
};

inline LevelDelayRun startRun(LevelDelay& delay) {
    LevelDelayRun r{};
    r.on = !(delay.inverseLength == 0.0f || delay.buffer == nullptr || delay.length <= 0);
    if (!r.on) return r;
    if (delay.position < 0 || delay.position >= delay.length) delay.position = 0;
    r.held = delay.buffer;
    r.length = delay.length;
    r.span = static_cast<float>(delay.length - 1);
    r.entries = static_cast<float>(delay.length);
    r.inverseLength = delay.inverseLength;
    r.mix = delay.mix;
    r.dry = 1.0f - delay.mix;
    r.levelSum = delay.levelSum;
    r.position = delay.position;
    return r;
}

// step() and stepOneEntryUnitMix take the unit's tag (dsp/guards.h): the block chain's AVX units
// run them in their own loops. Builtins rather than std functions, which would be one copy
// shared with the baseline units.
template <class Tag = BaselineTag>
inline float step(LevelDelayRun& d, float in) {
    // A non-finite input is held as silence, so the running sum stays finite.
    const float x = __builtin_isfinite(in) ? in : 0.0f;
    float* held = d.held;
    d.levelSum -= __builtin_fabsf(held[d.position]);
    held[d.position] = x;
    d.levelSum += __builtin_fabsf(x);
    // Mean level limited to 1. Rounding in the running sum may leave it a little below 0 as a
    // signal decays; the read point then lies a little before the present slot, which still
    // reads inside the buffer.
    float mean = d.levelSum * d.inverseLength;
    if (mean > 1.0f) mean = 1.0f;
    const float k = mean * d.span;
    float r = static_cast<float>(d.position) + k;
    if (r >= d.entries) r -= d.entries;
    // Only a read point at or below -1 (a sum that has drifted far below 0) or NaN (a sum that
    // overflowed within this sub-block) would read outside: it reads the present.
    if (!(r > -1.0f)) r = static_cast<float>(d.position);
    const int32_t i = static_cast<int32_t>(r);  // -1 < r < length: 0 <= i < length
    const int32_t next = i + 1 < d.length ? i + 1 : 0;
    const float y = (held[next] - held[i]) * (r - static_cast<float>(i)) + held[i];
    d.position = d.position + 1 == d.length ? 0 : d.position + 1;
    return y * d.mix + d.dry * x;
}

// step() for a delay of one entry with a mix of 1: the read point is always the present slot
// (offset 0; a NaN offset is taken as the present too), so the interpolation is
// (x - x) x 0 + x = 0 + x for every finite x. That is never -0, so the dry share 0 x x added
// to it leaves it as it is. The running sum moves as in step().
template <class Tag = BaselineTag>
inline float stepOneEntryUnitMix(float& slot, float& levelSum, float in) {
    const float x = __builtin_isfinite(in) ? in : 0.0f;
    levelSum -= __builtin_fabsf(slot);
    slot = x;
    levelSum += __builtin_fabsf(x);
    return 0.0f + x;
}

// The same on the run's one slot and running sum; the form above lets a loop keep both in
// registers.
template <class Tag = BaselineTag>
inline float stepOneEntryUnitMix(LevelDelayRun& d, float in) {
    return stepOneEntryUnitMix<Tag>(d.held[0], d.levelSum, in);
}

inline void finishRun(const LevelDelayRun& r, LevelDelay& delay) {
    if (!r.on) return;
    delay.position = r.position;
    float levelSum = r.levelSum;
    // A sum that overflowed is rebuilt from what the buffer holds.
    if (!std::isfinite(levelSum)) {
        float sum = 0.0f;
        for (int32_t j = 0; j < r.length; ++j) sum += std::fabs(r.held[j]);
        levelSum = sum;
    }
    delay.levelSum = levelSum;
}

}  // namespace fennomar
