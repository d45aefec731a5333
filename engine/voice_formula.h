// The per-frame voice formula over lanes, for the translation units that instantiate it
// (engine/voice_lanes_*.cpp). Each instantiates it with a traits record of its own, declared
// in an unnamed namespace, so that no instantiation is shared between units built for
// different processors. A traits record T provides
//   F, I, M   the float, int32 and mask types of one lane group, width T::kWidth
//   load/store/loadInt/storeInt, toFloat (exact), truncate (toward zero, in-range values),
//   increment (int32 + 1 wrapping), gather(table, I), both/either/invert on masks,
//   fromInt (a -1/0 int mask), bits (lane bit mask), select(M, a, b), lanes(F, k),
//   lessThan, atLeast, above, equal (comparisons as masks), minimum/maximum that pick the
//   second operand when the first is NaN.
// Arithmetic on F is written with the operators, scalars broadcast: every lane does the
// scalar operations in the scalar order.
#pragma once

#include <cstdint>

#include "engine/voice_lanes.h"

namespace fennomar {

constexpr float kVoiceVelocityScale = 0.007874016f;  // 1/127

template <class T>
struct VoiceFormula {
    using F = typename T::F;
    using I = typename T::I;
    using M = typename T::M;
    static constexpr int W = T::kWidth;

    // A phase that has reached n is reduced by n, one that has fallen below 0 raised by n.
    static F wrapOnce(F p, float n) {
        return T::select(T::atLeast(p, n), p - n, T::select(T::lessThan(p, 0.0f), p + n, p));
    }

    // The table read: one wrap, then T[j] and T[j + 1] (guard entry) for 0 <= p < n; any lane
    // still outside takes the scalar rule from its original phase.
    static F read(const float* table, int32_t n, float nf, F phase) {
        F p = T::select(T::lessThan(phase, 0.0f), phase + nf, phase);
        p = T::select(T::atLeast(p, nf), p - nf, p);
        const M inside = T::both(T::atLeast(p, 0.0f), T::lessThan(p, nf));
        const I j = T::truncate(T::select(inside, p, F{} + 0.0f));
        const F low = T::gather(table, j);
        const F high = T::gather(table + 1, j);
        F v = (high - low) * (p - T::toFloat(j)) + low;
        const int outside = T::bits(T::invert(inside));
        if (outside != 0) [[unlikely]] {
            for (int k = 0; k < W; ++k)
                if (outside & (1 << k)) v = T::setLane(v, k, readTableScalar(table, n, T::lane(phase, k)));
        }
        return v;
    }

    // The stage curve at fraction f: curve[0] for f <= 0 or NaN, 1 from the last entry on,
    // interpolated between; without a curve the fraction itself.
    static F curveAt(const LaneState& s, F f) {
        if (s.curve == nullptr) return f;
        const float entries = static_cast<float>(s.curveLength);
        const F u = f * entries;
        const M below = T::invert(T::atLeast(u, 0.0f));
        const M top = T::atLeast(u, static_cast<float>(s.curveLength - 1));
        const F clamped = T::minimum(T::maximum(u, F{} + 0.0f), F{} + static_cast<float>(s.curveLength - 2));
        const I i = T::truncate(clamped);
        const F c0 = T::gather(s.curve, i);
        const F c1 = T::gather(s.curve + 1, i);
        const F w = c0 + (c1 - c0) * (u - T::toFloat(i));
        return T::select(top, F{} + 1.0f, T::select(below, F{} + s.curve[0], w));
    }

    // Envelopes followed per segment: the level of envelope e at elapsed time tau.
    struct Tracked {
        LaneState& s;
        int lane0;

        F level(int e, F tau, I) {
            LaneEnvelope& v = s.envelope[e];
            const F l = T::load(v.factor + lane0) * tau;
            F held = T::load(v.start + lane0);
            if (s.anyHeld) {
                const int crossed = T::bits(T::above(l, T::load(v.threshold + lane0)));
                if (crossed != 0) [[unlikely]] {
                    for (int k = 0; k < W; ++k)
                        if (crossed & (1 << k)) refindSegment(s, e, lane0 + k, T::lane(l, k));
                    held = T::load(v.start + lane0);
                }
                // In the hold and sustained segments and between equal levels the rise is 0 and
                // rise x w + start is start itself (w is finite there).
                if (s.curveNeeded[e]) {
                    const F f = (l - T::load(v.offset + lane0)) * T::load(v.rate + lane0);
                    held = T::load(v.rise + lane0) * curveAt(s, f) + held;
                }
            }
            if (!s.anyReleased) return held;
            const F released =
                T::select(T::atLeast(l, T::load(v.releaseEnd + lane0)), F{} + 0.0f,
                          T::load(v.fall + lane0) * l * T::load(v.rate + lane0) + T::load(v.heldLevel + lane0));
            return T::select(T::fromInt(T::loadInt(s.held + lane0)), held, released);
        }
    };

    // frames <= kLaneChunk frames of lanes lane0 .. lane0 + W - 1; Envelopes gives the three
    // levels. Lanes whose voice falls silent are written back and stop; the others are
    // written back at the end.
    template <class Envelopes>
    static void run(LaneState& s, Envelopes& envelopes, int lane0, int32_t frames) {
        M active = T::fromInt(T::loadInt(s.active + lane0));
        if (T::bits(active) == 0) return;
        const M held = T::fromInt(T::loadInt(s.held + lane0));
        const float nf = static_cast<float>(s.n);
        const float modulation = s.modulation, lfoDepth = s.lfoDepth;
        const F micros = T::load(s.micros + lane0);
        const F velocity = T::load(s.velocity + lane0);
        const F step = T::load(s.phaseStep + lane0);
        const F lfoIncrement = T::load(s.lfoIncrement + lane0);
        F phaseA = T::load(s.phaseA + lane0), phaseB = T::load(s.phaseB + lane0);
        F lfoPhase = T::load(s.lfoPhase + lane0);
        I count = T::loadInt(s.count + lane0);
        F a = T::load(s.level[0] + lane0), p = T::load(s.level[1] + lane0), m = T::load(s.level[2] + lane0);
        for (int32_t i = 0; i < frames; ++i) {
            const F tau = T::toFloat(count) * micros;
            const F L = read(s.sineTable, s.n, nf, lfoPhase);
            m = envelopes.level(2, tau, count);
            const F M0 = read(s.waveB, s.n, nf, phaseA);
            const F swing = lfoDepth * L;
            const F q = M0 * (modulation * m) * (swing * 0.01f + 1.0f) + phaseA;
            const F c1 = read(s.waveA, s.n, nf, q);
            a = envelopes.level(0, tau, count);
            const F c2 = read(s.waveA, s.n, nf, phaseB);
            count = T::increment(count);
            const F term = (c2 * a + a * c1) * velocity * kVoiceVelocityScale;
            T::store(s.contribution + i * kLanes + lane0, T::select(active, term, F{} + 0.0f));
            const F inc = step * s.bend[i];
            p = envelopes.level(1, T::toFloat(count) * micros, count);
            phaseA = wrapOnce(phaseA + p * inc, nf);
            phaseB = wrapOnce(phaseB + (swing * 2e-6f + 1.0f) * inc, nf);
            lfoPhase = wrapOnce(lfoPhase + lfoIncrement, nf);
            const int freed = T::bits(T::both(active, T::both(T::invert(held), T::equal(a, 0.0f))));
            if (freed != 0) [[unlikely]] {
                T::store(s.phaseA + lane0, phaseA);
                T::store(s.phaseB + lane0, phaseB);
                T::store(s.lfoPhase + lane0, lfoPhase);
                T::storeInt(s.count + lane0, count);
                T::store(s.level[0] + lane0, a);
                T::store(s.level[1] + lane0, p);
                T::store(s.level[2] + lane0, m);
                for (int k = 0; k < W; ++k)
                    if (freed & (1 << k)) {
                        writeBackLane(s, lane0 + k, true);
                        s.active[lane0 + k] = 0;
                    }
                active = T::fromInt(T::loadInt(s.active + lane0));
                if (T::bits(active) == 0) {
                    for (int32_t r = i + 1; r < frames; ++r) T::store(s.contribution + r * kLanes + lane0, F{} + 0.0f);
                    return;
                }
            }
        }
        T::store(s.phaseA + lane0, phaseA);
        T::store(s.phaseB + lane0, phaseB);
        T::store(s.lfoPhase + lane0, lfoPhase);
        T::storeInt(s.count + lane0, count);
        T::store(s.level[0] + lane0, a);
        T::store(s.level[1] + lane0, p);
        T::store(s.level[2] + lane0, m);
        for (int k = 0; k < W; ++k)
            if (s.active[lane0 + k] != 0) writeBackLane(s, lane0 + k, false);
    }

    // All eight lanes in groups of W.
    static void runAll(LaneState& s, int32_t frames) {
        for (int lane0 = 0; lane0 < kLanes; lane0 += W) {
            Tracked envelopes{s, lane0};
            run(s, envelopes, lane0, frames);
        }
    }
};

}  // namespace fennomar
