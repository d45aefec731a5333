#include "tone/wave_builder.h"

#include <cmath>
#include <cstdlib>

#include "dsp/numeric.h"
#include "dsp/math.h"

namespace fennomar {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kSineRun = 256;  // arguments handed to the lane sine at once

// One cycle of PmSine over w entries: sin(2 pi i / w + 2 pi p2 sin(2 pi p1 i / w)).
void drawPmSine(const WaveComponent& c, int32_t w, float* temp) {
    const float wm = static_cast<float>(kTwoPi / static_cast<double>(w) * static_cast<double>(c.p1));
    const float depth = static_cast<float>(static_cast<double>(c.p2) * kTwoPi);
    for (int32_t i = 0; i < w; ++i) temp[i] = static_cast<float>(i) * wm;
    sineLanes(temp, temp, w);
    for (int32_t i = 0; i < w; ++i) temp[i] = temp[i] * depth;
    const float wc = static_cast<float>(kTwoPi / static_cast<double>(w));
    for (int32_t i = 0; i < w; ++i) temp[i] = static_cast<float>(i) * wc + temp[i];
    sineLanes(temp, temp, w);
}

// Part lengths before they are fitted into the segment; false when the durations sum to 0.
bool rawPulseParts(const WaveComponent& c, int32_t w, int32_t parts[6]) {
    const float total = ((c.p6 + c.p7) + (c.p5 + c.p4)) + ((c.p3 + c.p1) + c.p2);
    if (total == 0.0f) return false;
    const float v = 1.0f / total;
    const float width = static_cast<float>(w);
    parts[0] = truncToInt(c.p1 * width * v);
    parts[1] = truncToInt(c.p2 * width * v);
    parts[2] = truncToInt(c.p3 * width * v);
    parts[3] = truncToInt(width * c.p4 * v);
    parts[4] = truncToInt(width * c.p5 * v);
    parts[5] = truncToInt(width * c.p6 * v);
    return true;
}

// Value of entry m of a pulse part of the given length (the return part is index 6).
float pulseValue(bool cosine, int part, int32_t m, int32_t length) {
    const float fm = static_cast<float>(m);
    if (!cosine) {
        switch (part) {
        case 0: return fm * (1.0f / static_cast<float>(length));
        case 1: return 1.0f;
        case 2: return 1.0f - fm * (1.0f / static_cast<float>(length));
        case 3: return 0.0f;
        case 4: return (-1.0f / static_cast<float>(length)) * fm;
        case 5: return -1.0f;
        default: return fm * (1.0f / static_cast<float>(length)) - 1.0f;
        }
    }
    const float a = static_cast<float>(kPi / static_cast<double>(length));
    switch (part) {
    case 0: return (1.0f - fennomar::cosine(fm * a)) * 0.5f;
    case 1: return 1.0f;
    case 2: return (fennomar::cosine(fm * a) + 1.0f) * 0.5f;
    case 3: return 0.0f;
    case 4: return (fennomar::cosine(fm * a) - 1.0f) * 0.5f;
    case 5: return -1.0f;
    default: return (-1.0f - fennomar::cosine(fm * a)) * 0.5f;
    }
}

// LinearPulse and CosinePulse: seven parts written from position 0, none past w; the return
// part takes what is left, so exactly w entries are written.
bool drawPulse(const WaveComponent& c, int32_t w, float* temp, bool cosine) {
    int32_t parts[6];
    if (!rawPulseParts(c, w, parts)) return false;
    int32_t position = 0;
    for (int part = 0; part < 6; ++part) {
        const int32_t length = parts[part];
        if (length <= 0) continue;
        const int32_t count = length < w - position ? length : w - position;
        for (int32_t m = 0; m < count; ++m) temp[position + m] = pulseValue(cosine, part, m, length);
        position += count;
    }
    const int32_t rest = w - position;
    for (int32_t m = 0; m < rest; ++m) temp[position + m] = pulseValue(cosine, 6, m, rest);
    return true;
}

// HarmonicStack: trunc(p3) sines (0 gives 1, at most kMaxStackSines) at p1, p1 + p2, ...
// periods per segment, each of amplitude 1/p3.
void drawHarmonicStack(const WaveComponent& c, int32_t w, float* temp) {
    for (int32_t i = 0; i < w; ++i) temp[i] = 0.0f;
    int32_t count = truncToInt(c.p3);
    if (count == 0) count = 1;
    const float amplitude = c.p3 == 0.0f ? 1.0f : 1.0f / c.p3;
    if (count <= 0) return;
    if (count > kMaxStackSines) count = kMaxStackSines;
    float f = c.p1;
    for (int32_t k = 0; k < count; ++k) {
        const float step = static_cast<float>(static_cast<double>(f) * kTwoPi / static_cast<double>(w));
        // The sines in runs of kSineRun, computed in lanes.
        float run[kSineRun];
        for (int32_t first = 0; first < w; first += kSineRun) {
            const int32_t length = w - first < kSineRun ? w - first : kSineRun;
            for (int32_t i = 0; i < length; ++i) run[i] = static_cast<float>(first + i) * step;
            sineLanes(run, run, length);
            for (int32_t i = 0; i < length; ++i) temp[first + i] += run[i] * amplitude;
        }
        f += c.p2;
    }
}

// SteppedSine: p1 sine periods per segment, each computed value held for h more entries,
// h = ceil(p2) (0 for p2 <= 0 or not a number). A hold of w or more entries draws the same as
// a hold of w, so h is limited to w and the index cannot overflow.
void drawSteppedSine(const WaveComponent& c, int32_t w, float* temp) {
    const float step = static_cast<float>(kTwoPi / static_cast<double>(w) * static_cast<double>(c.p1));
    int32_t hold = 0;
    if (c.p2 > 0.0f) {
        if (c.p2 >= static_cast<float>(w)) {
            hold = w;
        } else {
            hold = truncToInt(std::ceil(c.p2));
            if (hold < 1) hold = 1;
        }
    }
    int32_t i = 0;
    while (i < w) {
        const float v = sine(static_cast<float>(i) * step);
        temp[i] = v;
        for (int32_t j = 1; j <= hold && i + j < w; ++j) temp[i + j] = v;
        i += hold + 1;
    }
}

// Fills temp[0 .. w-1] with one cycle; false when the shape adds nothing.
bool drawShape(const WaveComponent& c, int32_t w, float* temp) {
    switch (c.shape) {
    case PmSine: drawPmSine(c, w, temp); return true;
    case LinearPulse: return drawPulse(c, w, temp, false);
    case CosinePulse: return drawPulse(c, w, temp, true);
    case HarmonicStack: drawHarmonicStack(c, w, temp); return true;
    case SteppedSine: drawSteppedSine(c, w, temp); return true;
    default: return false;
    }
}

bool isDrawnShape(int8_t shape) { return shape >= PmSine && shape <= SteppedSine; }

void addComponent(const WaveComponent& c, int32_t n, float* table, float* scratch) {
    if (!isDrawnShape(c.shape)) return;
    const int32_t segments = segmentCount(c.repeats);
    const int32_t base = n / segments;
    // Room for the longest, last segment: base + (n mod segments) < base + segments.
    float* temp = scratch != nullptr
                      ? scratch
                      : static_cast<float*>(std::malloc(static_cast<size_t>(segments + base) * sizeof(float)));
    if (temp == nullptr) return;
    int32_t start = 0;
    for (int32_t s = 0; s < segments; ++s) {
        const int32_t w = segmentLength(n, segments, s);
        if (w > 0 && drawShape(c, w, temp)) {
            for (int32_t k = 0; k < w; ++k) {
                // A contribution that would make the entry infinite or NaN (hostile gains or
                // parameters) is dropped, so that the table stays finite.
                const float sum = table[start + k] + temp[k] * c.gain;
                if (std::isfinite(sum)) table[start + k] = sum;
            }
        }
        start += w;
    }
    if (temp != scratch) std::free(temp);
}

void normalise(int32_t n, float* table) {
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float m = std::fabs(table[i]);
        if (m > peak || m != m) peak = m;
        if (peak != peak) break;
    }
    if (peak == 0.0f || peak != peak) return;
    const float scale = 0.95f / peak;
    if (std::isfinite(scale)) {
        for (int32_t i = 0; i < n; ++i) table[i] *= scale;
        return;
    }
    // A peak so small that 0.95/peak overflows single precision: scale in double instead.
    const double wide = 0.95 / static_cast<double>(peak);
    for (int32_t i = 0; i < n; ++i) table[i] = static_cast<float>(static_cast<double>(table[i]) * wide);
}

}  // namespace

int32_t segmentCount(int8_t repeats) {
    int32_t count = repeats < 0 ? -static_cast<int32_t>(repeats) : repeats;
    if (count == 0) count = 1;
    if (count > kMaxSegments) count = kMaxSegments;
    return count;
}

int32_t segmentLength(int32_t n, int32_t segments, int32_t s) {
    const int32_t base = n / segments;
    return s == segments - 1 ? n - (segments - 1) * base : base;
}

bool pulsePartLengths(const WaveComponent& component, int32_t w, int32_t lengths[kPulseParts]) {
    for (int i = 0; i < kPulseParts; ++i) lengths[i] = 0;
    int32_t parts[6];
    if (!rawPulseParts(component, w, parts)) return false;
    int32_t position = 0;
    for (int part = 0; part < 6; ++part) {
        if (parts[part] <= 0) continue;
        lengths[part] = parts[part] < w - position ? parts[part] : w - position;
        position += lengths[part];
    }
    lengths[6] = w - position;
    return true;
}

void buildWave(WaveMode mode, int32_t n, float* table, const WaveComponent* component, float* scratch) {
    if (table == nullptr || n <= 0) return;
    switch (mode) {
    case WaveMode::Clear:
        for (int32_t i = 0; i < n; ++i) table[i] = 0.0f;
        break;
    case WaveMode::Add:
        if (component != nullptr) addComponent(*component, n, table, scratch);
        break;
    case WaveMode::Normalise: normalise(n, table); break;
    }
}

void applyWindow(int32_t n, float* table, int8_t percent) {
    if (table == nullptr || n <= 0 || percent == 0) return;
    int32_t ramp = truncToInt(static_cast<float>(n) * 0.005f * static_cast<float>(percent));
    if (ramp <= 0) return;
    if (ramp > n) ramp = n;  // unreachable for a byte percent (at most 0.635 n); keeps i < n
    const float a = static_cast<float>(kPi / static_cast<double>(ramp));
    float run[kSineRun];
    for (int32_t first = 0; first < ramp; first += kSineRun) {
        const int32_t length = ramp - first < kSineRun ? ramp - first : kSineRun;
        for (int32_t k = 0; k < length; ++k) run[k] = static_cast<float>(first + k) * a;
        cosineLanes(run, run, length);
        for (int32_t k = 0; k < length; ++k) {
            const int32_t i = first + k;
            const float g = (1.0f - run[k]) * 0.5f;
            table[i] *= g;
            table[n - 1 - i] *= g;
        }
    }
}

void buildCarrierWave(const ProgramRecord& program, int8_t window, int32_t n, float* table, float* scratch) {
    buildWave(WaveMode::Clear, n, table);
    for (int k = 0; k < 3; ++k) buildWave(WaveMode::Add, n, table, &program.components[k], scratch);
    applyWindow(n, table, window);
    buildWave(WaveMode::Normalise, n, table);
}

void buildModulatorWave(const ProgramRecord& program, int32_t n, float* table, float* scratch) {
    buildWave(WaveMode::Clear, n, table);
    buildWave(WaveMode::Add, n, table, &program.components[3], scratch);
}

}  // namespace fennomar
