// The per-frame voice formula over lanes, for the translation units that instantiate it
// (engine/voice_lanes_*.cpp). Each instantiates it with a traits record of its own, declared
// in an unnamed namespace, so that no instantiation is shared between units built for
// different processors. A traits record T provides
//   F, I, M   the float, int32 and mask types of one lane group, width T::kWidth
//   load/store/loadInt/storeInt, toFloat (exact), truncate (toward zero, in-range values),
//   increment (int32 + 1 wrapping), gatherPairs(pairs, I, value, step) (entries 2j and
//   2j + 1 of each lane's j), both/invert on masks,
//   fromInt (a -1/0 int mask), bits (lane bit mask), select(M, a, b), lanes(F, k),
//   lessThan, atLeast, above, equal (comparisons as masks), within(F, n) (a mask of lanes in
//   0 <= x < n; a lane at -0 may be left out, it then takes the scalar rule), minimum/maximum
//   that pick the second operand when the first is NaN, allSet (every lane of a mask),
//   fraction(p, j) (p - toFloat(j) for j = truncate(p), 0 <= p < n and not -0).
// A second traits record R (T itself by default) serves the carrier reads and the terms, whose
// frames depend on nothing but the first pass: its lanes may hold several consecutive frames
// of the group (R::kWidth a multiple of T::kWidth, then T::kWidth == kLanes, or 1: frames of
// one lane); it provides the same operations as T that those use, repeat(p), T::kWidth floats
// at p once per frame, and for one lane storeEvery(p, stride, v), lane k to p[k x stride].
// With two frames per group of R (T::kWidth == kLanes) it also provides join/low/high and
// lows/highs (halves of groups) and pairMask, for the steady pass over frame pairs.
// Arithmetic on F is written with the operators, scalars broadcast: every lane does the
// scalar operations in the scalar order.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/voice_lanes.h"

namespace fennomar {

constexpr float kVoiceVelocityScale = 0.007874016f;  // 1/127

template <class T, class R = T>
struct VoiceFormula {
    using F = typename T::F;
    using I = typename T::I;
    using M = typename T::M;
    static constexpr int W = T::kWidth;
    static constexpr int kFramesPerStep = R::kWidth / W;  // frames in one group of R
    static_assert(R::kWidth % W == 0 && (kFramesPerStep == 1 || W == kLanes || W == 1));

    // A phase that has reached n is reduced by n, one that has fallen below 0 raised by n.
    template <class X = T>
    static typename X::F wrapOnce(typename X::F p, float n) {
        return X::select(X::atLeast(p, n), p - n, X::select(X::lessThan(p, 0.0f), p + n, p));
    }

    // The table read at a phase in 0 <= p < n: T[j] and the step T[next] - T[j]; any lane
    // outside takes the scalar rule from its original phase. wrapped: the phase is first
    // brought into range by one addition or subtraction of n, as the rule's first step.
    template <bool wrapped, class X = T>
    static typename X::F read(const float* table, const float* pairs, int32_t n, float nf, typename X::F phase) {
        using XF = typename X::F;
        XF p = phase;
        if (wrapped) {
            p = X::select(X::lessThan(phase, 0.0f), phase + nf, phase);
            p = X::select(X::atLeast(p, nf), p - nf, p);
        }
        const auto inside = X::within(p, nf);
        const auto j = X::truncate(X::select(inside, p, XF{} + 0.0f));
        XF entry, step;
        X::gatherPairs(pairs, j, entry, step);
        XF v = step * X::fraction(p, j) + entry;
        if (!X::allSet(inside)) [[unlikely]] {
            const auto outside = X::bits(X::invert(inside));
            for (int k = 0; k < X::kWidth; ++k)
                if (outside & (1 << k)) v = X::setLane(v, k, readTableScalar(table, n, X::lane(phase, k)));
        }
        return v;
    }

    // Two reads in one group of R (two groups of T): its low lanes read table a at the low
    // half of phase, its high lanes table b at the high half, each as read<false> would.
    static typename R::F readTwo(const float* tableA, const float* pairsA, const float* tableB, const float* pairsB,
                                 int32_t n, float nf, typename R::F phase) {
        using RF = typename R::F;
        const auto inside = R::within(phase, nf);
        const auto j = R::truncate(R::select(inside, phase, RF{} + 0.0f));
        RF entry, step;
        R::gatherPairs(pairsA, pairsB, j, entry, step);
        RF v = step * R::fraction(phase, j) + entry;
        if (!R::allSet(inside)) [[unlikely]] {
            const auto outside = R::bits(R::invert(inside));
            for (int k = 0; k < R::kWidth; ++k)
                if (outside & (1 << k))
                    v = R::setLane(v, k, readTableScalar(k < W ? tableA : tableB, n, R::lane(phase, k)));
        }
        return v;
    }

    // What frame i of a run of kRun frames reads (W lanes from i x W on): the modulated phase,
    // phase B, the amplitude level and the active lanes (-1 / 0).
    static constexpr int32_t kRun = 64;
    struct Run {
        alignas(64) float q[kRun * W];
        alignas(64) float phaseB[kRun * W];
        alignas(64) float a[kRun * W];
        alignas(64) int32_t active[kRun * W];
    };

    // The carrier reads and the terms of the kFramesPerStep frames (or one, X = T) from frame
    // r of a run on, into out (kLanes floats per frame). velocity: the lanes' velocities in X.
    template <class X>
    static void terms(const LaneState& s, float nf, typename X::F velocity, const Run& run, int32_t r, float* out) {
        using XF = typename X::F;
        // One lane's frames lie kLanes floats apart in out.
        auto put = [out, r](XF v) {
            if constexpr (W == 1 && X::kWidth > 1)
                X::storeEvery(out + r * kLanes, kLanes, v);
            else
                X::store(out + r * kLanes, v);
        };
        const auto active = X::fromInt(X::loadInt(run.active + r * W));
        if (X::bits(active) == 0) {
            put(XF{} + 0.0f);
            return;
        }
        const XF ar = X::load(run.a + r * W);
        const XF c1 = read<true, X>(s.waveA, s.pairsA, s.n, nf, X::load(run.q + r * W));
        const XF c2 = read<false, X>(s.waveA, s.pairsA, s.n, nf, X::load(run.phaseB + r * W));
        const XF term = (c2 * ar + ar * c1) * velocity * kVoiceVelocityScale;
        put(X::select(active, term, XF{} + 0.0f));
    }

    // The read at a phase known to lie in 0 <= p < n (not -0), in a group of R.
    static typename R::F readInRange(const float* pairs, typename R::F phase) {
        using RF = typename R::F;
        const auto j = R::truncate(phase);
        RF entry, step;
        R::gatherPairs(pairs, pairs, j, entry, step);
        return step * R::fraction(phase, j) + entry;
    }

    // A phase advanced by an amount that keeps it below 2n from 0 <= p < n: reduced by n once
    // it reaches n (the other branch of wrapOnce cannot be taken).
    template <class X = T>
    static typename X::F wrapUp(typename X::F p, float n) {
        return X::select(X::atLeast(p, n), p - n, p);
    }

    // Frame r of the steady pass by the general rule (both: phase A and the LFO phase side by
    // side in a group of R), its term into out.
    [[gnu::noinline]] static void generalFrame(const LaneState& s, int lane0, float* out, M active, F a, F pitch, F m,
                                               typename R::F& both, F& phaseB, int32_t r) {
        const float nf = static_cast<float>(s.n);
        const float lfoDepth = s.lfoDepth;
        F A = R::low(both), lfo = R::high(both);
        const F L = read<false>(s.sineTable, s.pairsSine, s.n, nf, lfo);
        const F M0 = read<false>(s.waveB, s.pairsB, s.n, nf, A);
        const F swing = lfoDepth * L;
        const F q = M0 * (s.modulation * m) * (swing * 0.01f + 1.0f) + A;
        const F c1 = read<true>(s.waveA, s.pairsA, s.n, nf, q);
        const F c2 = read<false>(s.waveA, s.pairsA, s.n, nf, phaseB);
        const F term = (c2 * a + a * c1) * T::load(s.velocity + lane0) * kVoiceVelocityScale;
        T::store(out + r * kLanes, T::select(active, term, F{} + 0.0f));
        const F inc = T::load(s.phaseStep + lane0) * s.bend[r];
        A = wrapOnce(A + pitch * inc, nf);
        phaseB = wrapOnce(phaseB + (swing * 2e-6f + 1.0f) * inc, nf);
        lfo = wrapOnce(lfo + T::load(s.lfoIncrement + lane0), nf);
        both = R::join(A, lfo);
    }

    // The steady pass (every level held, no lane released) with R holding two frames, its
    // terms written to out (kLanes floats per frame). While phase A and the LFO phase lie in
    // 0 <= p < n (not -0) and so do their advances (the bend held), neither can leave that
    // range: one wrap each and no range check for their reads. The frame pairs then go through
    // three stages, each pair a stage further per step, so that no stage waits for the reads
    // of the one before within a step: (1) phase A and the LFO advance, wave B and the sine
    // are read; (2) phase B advances, the modulated phase is formed; (3) the carrier reads and
    // the terms. Frames before the phases are in range, a frame left over and every pass
    // without a held bend go a frame at a time by the general rule. Every value is computed
    // by the same operations as the general rule.
    static void steadyPairs(const LaneState& s, int lane0, int32_t frames, float* out, M active, F a, F pitch, F m,
                            F& phaseA, F& phaseB, F& lfoPhase) {
        using RF = typename R::F;
        const float nf = static_cast<float>(s.n);
        const F step = T::load(s.phaseStep + lane0);
        const F velocity = T::load(s.velocity + lane0);
        const F depth = s.modulation * m;
        const float lfoDepth = s.lfoDepth;
        const bool everyLane = T::allSet(active);
        const auto activePair = R::pairMask(active);
        const RF depths = R::join(depth, depth), levels = R::join(a, a), velocities = R::join(velocity, velocity);
        const F heldInc = step * s.bend[0];
        const RF advance = R::join(pitch * heldInc, T::load(s.lfoIncrement + lane0));
        const RF incs = R::join(heldInc, heldInc);
        const bool advanceInRange = s.bendHeld && R::allSet(R::within(advance, nf));
        RF both = R::join(phaseA, lfoPhase);
        int32_t r = 0;
        auto general = [&](int32_t frame) {
            RF phases = both;
            F phase = phaseB;
            generalFrame(s, lane0, out, active, a, pitch, m, phases, phase, frame);
            both = phases;
            phaseB = phase;
        };
        while (r < frames && !(advanceInRange && R::allSet(R::within(both, nf)))) general(r++);
        // Phase B stays in 0 <= p < n too when it starts there and every advance of it lies in
        // 0 <= x < n: then neither can the sum be negative nor reach 2n, and the subtraction of
        // n is exact. Its advance is (swing x 2e-6 + 1) x inc with |swing| = |lfoDepth x L| at
        // most 128 x 2000 when every sine pair lies within 1000 (sineBounded; L = step x f + entry, f < 1):
        // the factor lies in 0.4 .. 1.6, so the advance in 0 <= x < 2 inc, within range when
        // 2 inc is.
        const bool keptB = advanceInRange && T::allSet(T::within(phaseB, nf)) &&
                           T::allSet(T::within(heldInc + heldInc, nf)) && __builtin_fabsf(lfoDepth) <= 128.0f &&
                           s.sineBounded;
        auto pipeline = [&](auto kept) {
            // Stage outputs: (1) wave B, the sine and phase A of frames r - 2 and r - 1; (2) the
            // modulated phase and phase B of frames r - 4 and r - 3.
            RF M0{}, L{}, A{}, q{}, B{};
            bool first = false, second = false;  // stage 1 and stage 2 hold a pair
            auto stage2 = [&] {
                const RF swing = lfoDepth * L;
                const RF advanceB = (swing * 2e-6f + 1.0f) * incs;
                const F B0 = phaseB;
                F B1;
                if constexpr (kept) {
                    B1 = wrapUp(B0 + R::low(advanceB), nf);
                    phaseB = wrapUp(B1 + R::high(advanceB), nf);
                } else {
                    B1 = wrapOnce(B0 + R::low(advanceB), nf);
                    phaseB = wrapOnce(B1 + R::high(advanceB), nf);
                }
                B = R::join(B0, B1);
                q = M0 * depths * (swing * 0.01f + 1.0f) + A;
            };
            auto stage3 = [&](int32_t frame) {
                const RF c1 = read<true, R>(s.waveA, s.pairsA, s.n, nf, q);
                RF c2;
                if constexpr (kept)
                    c2 = readInRange(s.pairsA, B);
                else
                    c2 = read<false, R>(s.waveA, s.pairsA, s.n, nf, B);
                const RF term = (c2 * levels + levels * c1) * velocities * kVoiceVelocityScale;
                R::store(out + frame * kLanes, everyLane ? term : R::select(activePair, term, RF{} + 0.0f));
            };
            auto stage1 = [&] {
                const RF both1 = wrapUp<R>(both + advance, nf);
                A = R::lows(both, both1);
                const RF lfo = R::highs(both, both1);
                both = wrapUp<R>(both1 + advance, nf);
                M0 = readInRange(s.pairsB, A);
                L = readInRange(s.pairsSine, lfo);
            };
            if (r + 2 <= frames) {
                stage1();
                first = true;
                r += 2;
            }
            if (r + 2 <= frames) {
                stage2();
                stage1();
                second = true;
                r += 2;
            }
            for (; r + 2 <= frames; r += 2) {
                stage3(r - 4);
                stage2();
                stage1();
            }
            if (second) stage3(r - 4);
            if (first) {
                stage2();
                stage3(r - 2);
            }
        };
        if (keptB)
            pipeline(std::true_type{});
        else
            pipeline(std::false_type{});
        if (r < frames) general(r);
        phaseA = R::low(both);
        lfoPhase = R::high(both);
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
    // written back at the end. The frames go in runs of kRun: first the recurrences (phases,
    // LFO, counter, envelopes) frame by frame, with the reads that hang off them but feed no
    // recurrence (the modulator at phase A and the modulated phase), keeping what each frame
    // needs; then the carrier reads and the terms, which depend on nothing but those, so that
    // their table reads of many frames overlap (and R may take several frames at once). A
    // steady pass with two frames per group of R goes through steadyPairs instead; a lane on
    // its own in a steady pass takes its modulator reads several frames at once too. Every
    // value is computed by the same operations as in one pass.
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
        F tau = T::toFloat(count) * micros;
        F a = T::load(s.level[0] + lane0), p = T::load(s.level[1] + lane0), m = T::load(s.level[2] + lane0);
        Run run;
        I activeLanes = T::loadInt(s.active + lane0);
        const typename R::F velocitySteps = R::repeat(s.velocity + lane0);
        bool silent = false;  // every lane has fallen silent
        // The lanes' running state back into the lane records.
        auto storeLanes = [&] {
            T::store(s.phaseA + lane0, phaseA);
            T::store(s.phaseB + lane0, phaseB);
            T::store(s.lfoPhase + lane0, lfoPhase);
            T::storeInt(s.count + lane0, count);
            T::store(s.level[0] + lane0, a);
            T::store(s.level[1] + lane0, p);
            T::store(s.level[2] + lane0, m);
        };
        // Every envelope holds its level through the pass: the levels are taken once.
        const bool steady = envelopes.steady();
        if (steady) {
            m = envelopes.level(2, tau, count);
            a = envelopes.level(0, tau, count);
            p = envelopes.level(1, tau, count);
            if constexpr (kFramesPerStep == 2) {
                steadyPairs(s, lane0, frames, s.contribution + lane0, active, a, p, m, phaseA, phaseB, lfoPhase);
                count = T::advance(count, frames);
                storeLanes();
                for (int k = 0; k < W; ++k)
                    if (s.active[lane0 + k] != 0) writeBackLane(s, lane0 + k, false);
                return;
            }
        }
        for (int32_t first = 0; first < frames; first += kRun) {
            const int32_t length = frames - first < kRun ? frames - first : kRun;
            if (steady) {
                // The levels hold and no lane is released (so none is freed): only the phases,
                // the LFO and the counter move.
                const F depth = modulation * m, pitch = p;
                if constexpr (W == 1 && kFramesPerStep > 1) {
                    // One lane: phase A and the LFO phase frame by frame, then their reads and the
                    // modulated phase kFramesPerStep frames at a time, then phase B, whose
                    // advance hangs off the sine.
                    using RF = typename R::F;
                    alignas(64) float phases[kRun], lfos[kRun], incs[kRun], advances[kRun];
                    for (int32_t r = 0; r < length; ++r) {
                        phases[r] = phaseA;
                        lfos[r] = lfoPhase;
                        const F inc = step * s.bend[first + r];
                        incs[r] = inc;
                        phaseA = wrapOnce(phaseA + pitch * inc, nf);
                        lfoPhase = wrapOnce(lfoPhase + lfoIncrement, nf);
                        count = T::increment(count);
                    }
                    int32_t r = 0;
                    for (; r + kFramesPerStep <= length; r += kFramesPerStep) {
                        const RF A = R::load(phases + r);
                        const RF L = read<false, R>(s.sineTable, s.pairsSine, s.n, nf, R::load(lfos + r));
                        const RF M0 = read<false, R>(s.waveB, s.pairsB, s.n, nf, A);
                        const RF swing = lfoDepth * L;
                        R::store(run.q + r, M0 * depth * (swing * 0.01f + 1.0f) + A);
                        R::store(advances + r, (swing * 2e-6f + 1.0f) * R::load(incs + r));
                    }
                    for (; r < length; ++r) {
                        const F L = read<false>(s.sineTable, s.pairsSine, s.n, nf, lfos[r]);
                        const F M0 = read<false>(s.waveB, s.pairsB, s.n, nf, phases[r]);
                        const F swing = lfoDepth * L;
                        run.q[r] = M0 * depth * (swing * 0.01f + 1.0f) + phases[r];
                        advances[r] = (swing * 2e-6f + 1.0f) * incs[r];
                    }
                    for (r = 0; r < length; ++r) {
                        T::storeInt(run.active + r, activeLanes);
                        T::store(run.a + r, a);
                        T::store(run.phaseB + r, phaseB);
                        phaseB = wrapOnce(phaseB + advances[r], nf);
                    }
                }
                for (int32_t r = 0; r < length && !(W == 1 && kFramesPerStep > 1); ++r) {
                    T::storeInt(run.active + r * W, activeLanes);
                    const F L = read<false>(s.sineTable, s.pairsSine, s.n, nf, lfoPhase);
                    const F M0 = read<false>(s.waveB, s.pairsB, s.n, nf, phaseA);
                    const F swing = lfoDepth * L;
                    T::store(run.q + r * W, M0 * depth * (swing * 0.01f + 1.0f) + phaseA);
                    T::store(run.a + r * W, a);
                    T::store(run.phaseB + r * W, phaseB);
                    count = T::increment(count);
                    const F inc = step * s.bend[first + r];
                    phaseA = wrapOnce(phaseA + pitch * inc, nf);
                    phaseB = wrapOnce(phaseB + (swing * 2e-6f + 1.0f) * inc, nf);
                    lfoPhase = wrapOnce(lfoPhase + lfoIncrement, nf);
                }
            }
            for (int32_t r = 0; r < length && !steady; ++r) {
                T::storeInt(run.active + r * W, activeLanes);
                if (silent) continue;  // the second loop writes +0
                const F L = read<false>(s.sineTable, s.pairsSine, s.n, nf, lfoPhase);
                m = envelopes.level(2, tau, count);
                const F M0 = read<false>(s.waveB, s.pairsB, s.n, nf, phaseA);
                const F swing = lfoDepth * L;
                T::store(run.q + r * W, M0 * (modulation * m) * (swing * 0.01f + 1.0f) + phaseA);
                a = envelopes.level(0, tau, count);
                T::store(run.a + r * W, a);
                T::store(run.phaseB + r * W, phaseB);
                count = T::increment(count);
                const F inc = step * s.bend[first + r];
                tau = T::toFloat(count) * micros;
                p = envelopes.level(1, tau, count);
                phaseA = wrapOnce(phaseA + p * inc, nf);
                phaseB = wrapOnce(phaseB + (swing * 2e-6f + 1.0f) * inc, nf);
                lfoPhase = wrapOnce(lfoPhase + lfoIncrement, nf);
                const int freed = T::bits(T::both(active, T::both(T::invert(held), T::equal(a, 0.0f))));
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
            float* out = s.contribution + first * kLanes + lane0;
            int32_t r = 0;
            if constexpr (kFramesPerStep > 1)
                for (; r + kFramesPerStep <= length; r += kFramesPerStep) terms<R>(s, nf, velocitySteps, run, r, out);
            for (; r < length; ++r) terms<T>(s, nf, velocity, run, r, out);
        }
        if (silent) return;
        storeLanes();
        for (int k = 0; k < W; ++k)
            if (s.active[lane0 + k] != 0) writeBackLane(s, lane0 + k, false);
    }

    // All eight lanes in groups of W.
    static void runAll(LaneState& s, int32_t frames) {
        for (int lane0 = 0; lane0 < kLanes; lane0 += W) {
            Tracked envelopes(s, lane0);
            run(s, envelopes, lane0, frames);
        }
    }
};

}  // namespace fennomar
