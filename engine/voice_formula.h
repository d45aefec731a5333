// The per-frame voice formula over lanes, for the translation units that instantiate it
// (engine/voice_lanes_*.cpp). Each instantiates it with a traits record of its own, declared
// in an unnamed namespace (or tagged with a type from one), so that no instantiation is shared
// between units built for different processors. A traits record T provides
//   F, I, M   the float, int32 and mask types of one lane group, width T::kWidth
//   load/store/loadInt/storeInt, toFloat (exact), truncate (toward zero, in-range values),
//   increment (int32 + 1 wrapping), gatherPairs(pairs, I, value, step) (entries 2j and
//   2j + 1 of each lane's j), both/invert on masks,
//   fromInt (a -1/0 int mask), bits (lane bit mask), select(M, a, b), lane(F, k), setLane,
//   lessThan, atLeast, above, equal (comparisons as masks), within(F, n) (a mask of lanes in
//   0 <= x < n; a lane at -0 may be left out, it then takes the scalar rule), minimum/maximum
//   that pick the second operand when the first is NaN, allSet (every lane of a mask),
//   fraction(p, j) (p - toFloat(j) for j = truncate(p), 0 <= p < n and not -0).
// A second traits record R (T itself by default) serves the carrier reads and the terms, whose
// frames depend on nothing but the first pass: its lanes may hold several consecutive frames
// of the group (R::kWidth a multiple of T::kWidth, then T::kWidth == kLanes, or 1: frames of
// one lane); it provides the same operations as T that those use, repeat(p), T::kWidth floats
// at p once per frame, and for one lane storeEvery(p, stride, v), lane k to p[k x stride].
// Arithmetic on F is written with the operators, scalars broadcast: every lane does the
// scalar operations in the scalar order.
//
// The formula's parts (the reads, the modulated phase, the phase advances and the term) are
// written once, in LaneFormula, over any such record; every pass is made of them. The steady
// pass of a lane on its own is in engine/voice_formula_one_lane.h, that of the eight lanes two
// frames at a time, which only the AVX-512 unit takes, in engine/voice_formula_avx512.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/voice_lanes.h"
#include "voice/envelope_segment.h"

namespace fennomar {

constexpr float kVoiceVelocityScale = 0.007874016f;  // 1/127

// The parts of the per-frame formula over lanes of X.
template <class X>
struct LaneFormula {
    using F = typename X::F;

    // A phase that has reached n is reduced by n, one that has fallen below 0 raised by n.
    static F wrapOnce(F p, float n) {
        return X::select(X::atLeast(p, n), p - n, X::select(X::lessThan(p, 0.0f), p + n, p));
    }

    // A phase advanced from 0 <= p < n by an amount in 0 <= x < n: reduced by n once it
    // reaches n (the other branch of wrapOnce cannot be taken).
    static F wrapUp(F p, float n) { return X::select(X::atLeast(p, n), p - n, p); }

    // A phase advanced by amount and wrapped once; kept: both are known to lie in 0 <= x < n.
    template <bool kept = false>
    static F advance(F p, F amount, float n) {
        if constexpr (kept)
            return wrapUp(p + amount, n);
        else
            return wrapOnce(p + amount, n);
    }

    // A frame's increment: the key's step at the frame's bend.
    static F increment(F step, float bend) { return step * bend; }
    // Phase A's advance: the pitch envelope's level times the increment.
    static F amountA(F pitch, F inc) { return pitch * inc; }
    // Phase B's advance: the increment swung by the LFO.
    static F amountB(F swing, F inc) { return (swing * 2e-6f + 1.0f) * inc; }
    // The LFO's swing: its depth times the sine at the LFO phase.
    static F swingOf(float lfoDepth, F L) { return lfoDepth * L; }
    // The modulated phase: wave B at phase A (M0) times the modulation depth (modulation x the
    // modulation envelope's level), swung by the LFO, on top of phase A.
    static F modulated(F M0, F depth, F swing, F A) { return M0 * depth * (swing * 0.01f + 1.0f) + A; }
    // The voice's term: the carrier at the modulated phase and at phase B, both at the
    // amplitude level, times the velocity / 127.
    static F term(F c1, F c2, F a, F velocity) { return (c2 * a + a * c1) * velocity * kVoiceVelocityScale; }

    // The table read at a phase in 0 <= p < n: T[j] and the step T[next] - T[j]; any lane
    // outside takes the scalar rule from its original phase. wrapped: the phase is first
    // brought into range by one addition or subtraction of n, as the rule's first step.
    template <bool wrapped>
    static F read(const float* table, const float* pairs, int32_t n, float nf, F phase) {
        F p = phase;
        if (wrapped) {
            p = X::select(X::lessThan(phase, 0.0f), phase + nf, phase);
            p = X::select(X::atLeast(p, nf), p - nf, p);
        }
        const auto inside = X::within(p, nf);
        const auto j = X::truncate(X::select(inside, p, F{} + 0.0f));
        F entry, step;
        X::gatherPairs(pairs, j, entry, step);
        F v = step * X::fraction(p, j) + entry;
        if (!X::allSet(inside)) [[unlikely]] {
            const auto outside = X::bits(X::invert(inside));
            for (int k = 0; k < X::kWidth; ++k)
                if (outside & (1 << k)) v = X::setLane(v, k, readTableScalar(table, n, X::lane(phase, k)));
        }
        return v;
    }

    // The read at a phase known to lie in 0 <= p < n (not -0).
    static F readInRange(const float* pairs, F phase) {
        const auto j = X::truncate(phase);
        F entry, step;
        X::gatherPairs(pairs, j, entry, step);
        return step * X::fraction(phase, j) + entry;
    }

    // The modulator side of a frame by the general reads: the sine at the LFO phase and wave B
    // at phase A give the swing and the modulated phase q.
    // kept: both phases are known to lie in 0 <= p < n, where readInRange gives what read does.
    template <bool kept = false>
    static void modulator(const LaneState& s, float nf, F A, F lfo, F depth, F& swing, F& q) {
        F L, M0;
        if constexpr (kept) {
            L = readInRange(s.pairsSine, lfo);
            M0 = readInRange(s.pairsB, A);
        } else {
            L = read<false>(s.sineTable, s.pairsSine, s.n, nf, lfo);
            M0 = read<false>(s.waveB, s.pairsB, s.n, nf, A);
        }
        swing = swingOf(s.lfoDepth, L);
        q = modulated(M0, depth, swing, A);
    }

    // The carrier side of a frame by the general reads: wave A at the modulated phase (wrapped
    // once first) and at phase B, and the term; keptB: phase B is known to lie in 0 <= p < n.
    // XB: the record whose pair fetch serves the read at phase B (X itself, or one with the
    // same lanes that fetches otherwise).
    template <bool keptB = false, class XB = X>
    static F carrier(const LaneState& s, float nf, F q, F B, F a, F velocity) {
        const F c1 = read<true>(s.waveA, s.pairsA, s.n, nf, q);
        F c2;
        if constexpr (keptB)
            c2 = LaneFormula<XB>::readInRange(s.pairsA, B);
        else
            c2 = LaneFormula<XB>::template read<false>(s.waveA, s.pairsA, s.n, nf, B);
        return term(c1, c2, a, velocity);
    }

    // The three phases one frame on, each wrapped once (kept, keptB: as for the reads, and so
    // are their advances).
    template <bool kept = false, bool keptB = false>
    static void advancePhases(F& A, F& B, F& lfo, F pitch, F inc, F swing, F lfoIncrement, float nf) {
        A = advance<kept>(A, amountA(pitch, inc), nf);
        B = advance<keptB>(B, amountB(swing, inc), nf);
        lfo = advance<kept>(lfo, lfoIncrement, nf);
    }
};

// The record whose pair fetch serves the carrier read at phase B in the terms of a run: X
// itself unless a unit's traits say otherwise.
template <class X>
struct PhaseBReads {
    using type = X;
};

// The record whose pair fetch serves the reads of a lane on its own (engine/
// voice_formula_one_lane.h) other than through windows: R itself unless a unit's traits say
// otherwise.
template <class R>
struct OneLaneReads {
    using type = R;
};

template <class T, class R = T>
struct VoiceFormula {
    using F = typename T::F;
    using I = typename T::I;
    using M = typename T::M;
    using FT = LaneFormula<T>;
    static constexpr int W = T::kWidth;
    static constexpr int kFramesPerStep = R::kWidth / W;  // frames in one group of R
    static_assert(R::kWidth % W == 0 && (kFramesPerStep == 1 || W == kLanes || W == 1));

    // What frame i of a run of kRun frames reads (W lanes from i x W on): the modulated phase,
    // phase B, the amplitude level and the active lanes (-1 / 0).
    static constexpr int32_t kRun = 64;
    struct Run {
        alignas(64) float q[kRun * W];
        alignas(64) float phaseB[kRun * W];
        alignas(64) float a[kRun * W];
        alignas(64) int32_t active[kRun * W];
    };

    // The running state of a group of lanes in a pass: the phases, the counter and the levels.
    struct Lanes {
        F phaseA, phaseB, lfoPhase;
        I count;
        F a, p, m;
    };

    // Where the terms of lane0's group from frame first on go: a group of several lanes
    // takes the contributions frame by frame.
    static float* termsAt(const LaneState& s, int lane0, int32_t first) {
        if constexpr (W == 1)
            return s.contribution + lane0 * s.laneStride + first * s.frameStride;
        else
            return s.contribution + first * kLanes + lane0;
    }

    // The amplitude level and the active lanes of a pass in which both hold (a steady pass one
    // frame a step): the terms take them from here instead of from the run.
    struct HeldLevels {
        F a;
        I active;
    };

    // The carrier reads and the terms of the kFramesPerStep frames (or one, X = T) from frame
    // r of a run on, into out (termsAt). velocity: the lanes' velocities in X; held: the levels
    // that hold for the pass (X = T only), or null.
    template <class X, bool keptB = false>
    static void terms(const LaneState& s, float nf, typename X::F velocity, const Run& run, int32_t r, float* out,
                      const HeldLevels* held = nullptr) {
        using XF = typename X::F;
        auto put = [&s, out, r](XF v) {
            if constexpr (W == 1 && X::kWidth > 1) {
                if (s.frameStride == 1)
                    X::store(out + r, v);
                else
                    X::storeEvery(out + r * kLanes, kLanes, v);
            } else if constexpr (W == 1) {
                out[r * s.frameStride] = v;
            } else {
                X::store(out + r * kLanes, v);
            }
        };
        // The active lanes and the amplitude level: held for the pass, or the run's of frame r.
        typename X::I activeLanes;
        XF a;
        bool fromHeld = false;
        if constexpr (std::is_same_v<X, T>) {
            fromHeld = held != nullptr;
            if (fromHeld) {
                activeLanes = held->active;
                a = held->a;
            }
        }
        if (!fromHeld) {
            activeLanes = X::loadInt(run.active + r * W);
            a = X::load(run.a + r * W);
        }
        const auto active = X::fromInt(activeLanes);
        if (X::bits(active) == 0) {
            put(XF{} + 0.0f);
            return;
        }
        const XF term = LaneFormula<X>::template carrier<keptB, typename PhaseBReads<X>::type>(
            s, nf, X::load(run.q + r * W), X::load(run.phaseB + r * W), a, velocity);
        put(X::select(active, term, XF{} + 0.0f));
    }

    // The terms of the first length frames of a run, into out (frame 0 of the run); held: as
    // for terms (then one frame a step).
    template <bool keptB = false>
    static void runTerms(const LaneState& s, int lane0, const Run& run, int32_t length, float* out,
                         const HeldLevels* held = nullptr) {
        const float nf = static_cast<float>(s.n);
        int32_t r = 0;
        if constexpr (kFramesPerStep > 1) {
            const typename R::F velocities = R::repeat(s.velocity + lane0);
            for (; r + kFramesPerStep <= length; r += kFramesPerStep) terms<R, keptB>(s, nf, velocities, run, r, out);
        }
        const F velocity = T::load(s.velocity + lane0);
        for (; r < length; ++r) terms<T, keptB>(s, nf, velocity, run, r, out, held);
    }

    // Whether a steady pass keeps phase A and the LFO phase in 0 <= p < n (kept): the bend
    // held, both phases and their advances in that range; and phase B too (keptB): it starts
    // there and every advance of it lies in 0 <= x < n, so that neither can the sum be negative
    // nor reach 2n. Its advance is (swing x 2e-6 + 1) x inc with |swing| = |lfoDepth x L| at
    // most 128 x 2000 when every sine pair lies within 1000 (sineBounded; L = step x f + entry,
    // f < 1): the factor lies in 0.4 .. 1.6, so the advance in 0 <= x < 2 inc, within range
    // when 2 inc is.
    static void keptRanges(const LaneState& s, int lane0, const Lanes& x, bool& kept, bool& keptB) {
        const float nf = static_cast<float>(s.n);
        const F heldInc = FT::increment(T::load(s.phaseStep + lane0), s.bend[0]);
        kept = s.bendHeld && T::allSet(T::within(FT::amountA(x.p, heldInc), nf)) &&
               T::allSet(T::within(T::load(s.lfoIncrement + lane0), nf)) && T::allSet(T::within(x.phaseA, nf)) &&
               T::allSet(T::within(x.lfoPhase, nf));
        keptB = kept && T::allSet(T::within(x.phaseB, nf)) && T::allSet(T::within(heldInc + heldInc, nf)) &&
                __builtin_fabsf(s.lfoDepth) <= 128.0f && s.sineBounded;
    }

    // The steady pass frame by frame: every level held and no lane released (so none is
    // freed), only the phases, the LFO and the counter move; each run's terms after it. While
    // phase A and the LFO phase lie in 0 <= p < n and so do their advances (the bend held),
    // neither can leave that range (kept): one wrap each and no range check for their reads;
    // likewise phase B (keptB, see keptRanges).
    struct FrameSteady {
        template <bool kept, bool keptB>
        static void frames(const LaneState& s, int lane0, int32_t frames, I activeLanes, Lanes& x) {
            const float nf = static_cast<float>(s.n);
            const F step = T::load(s.phaseStep + lane0);
            const F lfoIncrement = T::load(s.lfoIncrement + lane0);
            const F depth = s.modulation * x.m;
            // The terms one frame a step (a steady group of several frames a step takes
            // FramePairSteady), with the level and the active lanes, which do not move here.
            static_assert(kFramesPerStep == 1);
            const HeldLevels held{x.a, activeLanes};
            Run run;
            for (int32_t first = 0; first < frames; first += kRun) {
                const int32_t length = frames - first < kRun ? frames - first : kRun;
                for (int32_t r = 0; r < length; ++r) {
                    F swing, q;
                    FT::template modulator<kept>(s, nf, x.phaseA, x.lfoPhase, depth, swing, q);
                    T::store(run.q + r * W, q);
                    T::store(run.phaseB + r * W, x.phaseB);
                    x.count = T::increment(x.count);
                    const F inc = FT::increment(step, s.bend[first + r]);
                    FT::template advancePhases<kept, keptB>(x.phaseA, x.phaseB, x.lfoPhase, x.p, inc, swing,
                                                            lfoIncrement, nf);
                }
                runTerms<keptB>(s, lane0, run, length, termsAt(s, lane0, first), &held);
            }
        }

        static void pass(const LaneState& s, int lane0, int32_t frames, I activeLanes, Lanes& lanes) {
            Lanes x = lanes;  // a copy that the stores below cannot alias
            bool kept, keptB;
            keptRanges(s, lane0, x, kept, keptB);
            if (keptB)
                FrameSteady::frames<true, true>(s, lane0, frames, activeLanes, x);
            else if (kept)
                FrameSteady::frames<true, false>(s, lane0, frames, activeLanes, x);
            else
                FrameSteady::frames<false, false>(s, lane0, frames, activeLanes, x);
            lanes = x;
        }
    };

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
        F entry, step;
        T::gatherPairs(s.curvePairs, i, entry, step);
        const F w = entry + step * (u - T::toFloat(i));
        return T::select(top, F{} + 1.0f, T::select(below, F{} + s.curve[0], w));
    }

    // Envelopes followed per segment: the level of envelope e at elapsed time tau.
    struct Tracked {
        LaneState& s;
        int lane0;
        // Envelope e of every lane of the group holds a level that cannot change during the
        // pass: no lane released, no rise in any held lane's segment and no segment end ahead
        // in the group (threshold +inf, which no elapsed time passes), so level() would give
        // start at every frame. It is read once.
        bool fixed[kEnvelopesPerVoice];
        F fixedLevel[kEnvelopesPerVoice];

        Tracked(LaneState& state, int firstLane) : s(state), lane0(firstLane) {
            for (int e = 0; e < kEnvelopesPerVoice; ++e) {
                const LaneEnvelope& v = s.envelope[e];
                fixed[e] = !s.anyReleased && !s.curveNeeded[e] &&
                           T::bits(T::equal(T::load(v.threshold + lane0), __builtin_inff())) == (1 << W) - 1;
                fixedLevel[e] = T::load(v.start + lane0);
            }
        }

        // Every envelope fixed (and so no lane released).
        bool steady() const { return fixed[0] && fixed[1] && fixed[2]; }

        F level(int e, F tau, I) {
            if (fixed[e]) return fixedLevel[e];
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
                    const F f = segmentFraction<F, T>(l, T::load(v.offset + lane0), T::load(v.rate + lane0));
                    held = segmentLevel<F, T>(T::load(v.rise + lane0), curveAt(s, f), held);
                }
            }
            if (!s.anyReleased) return held;
            const F released = T::select(
                T::atLeast(l, T::load(v.releaseEnd + lane0)), F{} + 0.0f,
                releaseLevel<F, T>(T::load(v.fall + lane0), l, T::load(v.rate + lane0), T::load(v.heldLevel + lane0)));
            return T::select(T::fromInt(T::loadInt(s.held + lane0)), held, released);
        }
    };

    // frames <= kLaneChunk frames of lanes lane0 .. lane0 + W - 1; Envelopes gives the three
    // levels. Lanes whose voice falls silent are written back and stop; the others are
    // written back at the end. A group whose envelopes all hold their levels goes through
    // Steady::pass. Otherwise the frames go in runs of kRun: first the recurrences (phases,
    // LFO, counter, envelopes) frame by frame, with the reads that hang off them but feed no
    // recurrence (the modulator at phase A and the modulated phase), keeping what each frame
    // needs; then the carrier reads and the terms, which depend on nothing but those, so that
    // their table reads of many frames overlap (and R may take several frames at once). Every
    // value is computed by the same operations as in one pass.
    template <class Steady, class Envelopes>
    static void run(LaneState& s, Envelopes& envelopes, int lane0, int32_t frames) {
        M active = T::fromInt(T::loadInt(s.active + lane0));
        if (T::bits(active) == 0) return;
        const M held = T::fromInt(T::loadInt(s.held + lane0));
        const float nf = static_cast<float>(s.n);
        const F micros = T::load(s.micros + lane0);
        const F step = T::load(s.phaseStep + lane0);
        const F lfoIncrement = T::load(s.lfoIncrement + lane0);
        Lanes x{T::load(s.phaseA + lane0),   T::load(s.phaseB + lane0),   T::load(s.lfoPhase + lane0),
                T::loadInt(s.count + lane0), T::load(s.level[0] + lane0), T::load(s.level[1] + lane0),
                T::load(s.level[2] + lane0)};
        I activeLanes = T::loadInt(s.active + lane0);
        // The lanes' running state back into the lane records.
        auto storeLanes = [&] {
            T::store(s.phaseA + lane0, x.phaseA);
            T::store(s.phaseB + lane0, x.phaseB);
            T::store(s.lfoPhase + lane0, x.lfoPhase);
            T::storeInt(s.count + lane0, x.count);
            T::store(s.level[0] + lane0, x.a);
            T::store(s.level[1] + lane0, x.p);
            T::store(s.level[2] + lane0, x.m);
        };
        F tau = T::toFloat(x.count) * micros;
        if (envelopes.steady()) {
            // Every envelope holds its level through the pass: the levels are taken once.
            x.m = envelopes.level(2, tau, x.count);
            x.a = envelopes.level(0, tau, x.count);
            x.p = envelopes.level(1, tau, x.count);
            Steady::pass(s, lane0, frames, activeLanes, x);
        } else {
            Run run;
            bool silent = false;  // every lane has fallen silent
            for (int32_t first = 0; first < frames; first += kRun) {
                const int32_t length = frames - first < kRun ? frames - first : kRun;
                for (int32_t r = 0; r < length; ++r) {
                    T::storeInt(run.active + r * W, activeLanes);
                    if (silent) continue;  // the terms are +0
                    x.m = envelopes.level(2, tau, x.count);
                    F swing, q;
                    FT::modulator(s, nf, x.phaseA, x.lfoPhase, s.modulation * x.m, swing, q);
                    T::store(run.q + r * W, q);
                    x.a = envelopes.level(0, tau, x.count);
                    T::store(run.a + r * W, x.a);
                    T::store(run.phaseB + r * W, x.phaseB);
                    x.count = T::increment(x.count);
                    const F inc = FT::increment(step, s.bend[first + r]);
                    tau = T::toFloat(x.count) * micros;
                    x.p = envelopes.level(1, tau, x.count);
                    FT::advancePhases(x.phaseA, x.phaseB, x.lfoPhase, x.p, inc, swing, lfoIncrement, nf);
                    const int freed = T::bits(T::both(active, T::both(T::invert(held), T::equal(x.a, 0.0f))));
                    if (freed != 0) [[unlikely]] {
                        storeLanes();
                        for (int k = 0; k < W; ++k)
                            if (freed & (1 << k)) {
                                writeBackLane(s, lane0 + k, true);
                                s.active[lane0 + k] = 0;
                            }
                        activeLanes = T::loadInt(s.active + lane0);
                        active = T::fromInt(activeLanes);
                        silent = T::bits(active) == 0;
                    }
                }
                runTerms(s, lane0, run, length, termsAt(s, lane0, first));
            }
            if (silent) return;
        }
        storeLanes();
        for (int k = 0; k < W; ++k)
            if (s.active[lane0 + k] != 0) writeBackLane(s, lane0 + k, false);
    }

    // All eight lanes in groups of W.
    template <class Steady = FrameSteady>
    static void runAll(LaneState& s, int32_t frames) {
        for (int lane0 = 0; lane0 < kLanes; lane0 += W) {
            Tracked envelopes(s, lane0);
            run<Steady>(s, envelopes, lane0, frames);
        }
    }
};

}  // namespace fennomar
