// The steady pass of one lane on its own (OneLaneSteady), made of the formula's parts in
// engine/voice_formula.h, for the lane units that carry several frames of the lane in each
// group of R: R provides, besides what the formula's reads and terms use, repeat, storeEvery,
// and windowPairs<k>(pairs, j, n, entry, step) (the pairs of the group's indices j through
// k windows of kWindowPairs pairs from near its first, false where they do not fit) with
// kWindowPairs and kMaxWindows (the most windows worth a try). OneLaneReads<R> names the
// record whose pair fetch serves the other reads. Include only from the AVX lane units.
#pragma once

#include <cstdint>

#include "engine/voice_formula.h"

namespace fennomar {

// The steady pass of one lane (T of width 1) with R holding kFramesPerStep of its frames.
// While the ranges are kept as in the frame-by-frame pass (keptRanges), the recurrences and
// the reads overlap step by step (overlapped). Otherwise, run by run: phase A and the LFO
// phase frame by frame, then their reads and the modulated phase kFramesPerStep frames at a
// time, then phase B, whose advance hangs off the sine; then the run's carrier reads and terms.
template <class T, class R>
struct OneLaneSteady {
    using VF = VoiceFormula<T, R>;
    using F = typename VF::F;
    using I = typename VF::I;
    using RF = typename R::F;
    using FT = LaneFormula<T>;
    using FR = LaneFormula<R>;
    static constexpr int32_t kRun = VF::kRun;
    static constexpr int kStep = VF::kFramesPerStep;
    static_assert(T::kWidth == 1 && kStep > 1);
    // The table reads of a step by 64-bit loads, one per frame (OneLaneReads): measured here,
    // faster than the gathers for a lane on its own.
    using FL = LaneFormula<typename OneLaneReads<R>::type>;

    // The pass run by run, where the ranges are not kept.
    static void frames(const LaneState& s, int lane, int32_t frames, I activeLanes, typename VF::Lanes& x) {
        const float nf = static_cast<float>(s.n);
        const F step = s.phaseStep[lane];
        const F lfoIncrement = s.lfoIncrement[lane];
        const F depth = s.modulation * x.m;
        typename VF::Run run;
        for (int32_t first = 0; first < frames; first += kRun) {
            const int32_t length = frames - first < kRun ? frames - first : kRun;
            alignas(64) float phases[kRun], lfos[kRun], incs[kRun], advances[kRun];
            for (int32_t r = 0; r < length; ++r) {
                phases[r] = x.phaseA;
                lfos[r] = x.lfoPhase;
                const F inc = FT::increment(step, s.bend[first + r]);
                incs[r] = inc;
                x.phaseA = FT::advance(x.phaseA, FT::amountA(x.p, inc), nf);
                x.lfoPhase = FT::advance(x.lfoPhase, lfoIncrement, nf);
                x.count = T::increment(x.count);
            }
            int32_t r = 0;
            for (; r + kStep <= length; r += kStep) {
                RF swing, q;
                FR::modulator(s, nf, R::load(phases + r), R::load(lfos + r), R::repeat(&depth), swing, q);
                R::store(run.q + r, q);
                R::store(advances + r, FR::amountB(swing, R::load(incs + r)));
            }
            for (; r < length; ++r) {
                F swing, q;
                FT::modulator(s, nf, phases[r], lfos[r], depth, swing, q);
                run.q[r] = q;
                advances[r] = FT::amountB(swing, incs[r]);
            }
            for (r = 0; r < length; ++r) {
                run.active[r] = activeLanes;
                run.a[r] = x.a;
                run.phaseB[r] = x.phaseB;
                x.phaseB = FT::advance(x.phaseB, advances[r], nf);
            }
            VF::runTerms(s, lane, run, length, VF::termsAt(s, lane, first));
        }
    }

    // A phase advanced and wrapped once as FT::advance does, each wrap a branch that the
    // processor predicts (it is taken once a period), laid out so that the straight path
    // jumps nowhere: the recurrence then waits on the addition alone.
    template <bool kept>
    static F advanced(F p, F amount, float n) {
        const F x = p + amount;
        if (x >= n) [[unlikely]]
            return x - n;
        if constexpr (!kept)
            if (x < 0.0f) [[unlikely]]
                return x + n;
        return x;
    }

    // The read of a step's frames at phases in 0 <= p < n (not -0), as FL::readInRange gives
    // it: a slow phase (the LFO; phases A and B of a low key) fetches its pairs through
    // windows of the table (R::windowPairs) where they fit.
    // windows: 1, 2 or 4 (windowsFor), 0 for none.
    static RF windowedRead(const LaneState& s, const float* pairs, RF phase, int windows) {
        const auto j = R::truncate(phase);
        RF entry, step;
        bool fetched = false;
        switch (windows) {
        case 1: fetched = R::template windowPairs<1>(pairs, j, s.n, entry, step); break;
        case 2: fetched = R::template windowPairs<2>(pairs, j, s.n, entry, step); break;
        case 4: fetched = R::template windowPairs<4>(pairs, j, s.n, entry, step); break;
        default: break;
        }
        if (fetched) return step * R::fraction(phase, j) + entry;
        return FL::readInRange(pairs, phase);
    }

    // The windows of R::kWindowPairs pairs that a step's frames fit in at about amount
    // entries a frame: their indices then span at most (kStep - 1) amount + 1 entries. 0: none
    // (the step's 64-bit loads cost less), also beyond R::kMaxWindows.
    static int windowsFor(float amount) {
        constexpr float pairs = static_cast<float>(R::kWindowPairs);
        const float span = static_cast<float>(kStep - 1) * amount + 1.0f;
        const int windows = span < pairs ? 1 : span < 2.0f * pairs ? 2 : span < 4.0f * pairs ? 4 : 0;
        return windows <= R::kMaxWindows ? windows : 0;
    }

    // The pass while the ranges are kept (so the bend is held: every frame's increment, and
    // phase A's advance, is that of frame 0), in steps of kStep frames that overlap: step i's
    // phase A and LFO phase advance in the same scalar loop as step i - 3's phase B, so that
    // the three recurrences run side by side; then step i - 1's modulator reads and step i - 4's
    // carrier reads and terms, kStep frames at a time, while the next step's recurrences start.
    // Frames after the last whole step go one at a time. Every value is computed by the same
    // operations as frame by frame.
    template <bool keptB>
    static void overlapped(const LaneState& s, int lane, int32_t frames, I activeLanes, typename VF::Lanes& x) {
        const float nf = static_cast<float>(s.n);
        const F inc = FT::increment(s.phaseStep[lane], s.bend[0]);
        const F advanceA = FT::amountA(x.p, inc);
        const F lfoIncrement = s.lfoIncrement[lane];
        const F depth = s.modulation * x.m;
        const F a = x.a;
        const bool active = activeLanes != 0;
        const RF depths = R::repeat(&depth), incs = R::repeat(&inc), levels = R::repeat(&a);
        const RF velocities = R::repeat(s.velocity + lane);
        // Phase B moves by about inc a frame (the LFO swings it by less than a quarter).
        const int windowsA = windowsFor(advanceA), windowsL = windowsFor(lfoIncrement), windowsB = windowsFor(inc);
        float* out = VF::termsAt(s, lane, 0);
        const bool byLane = s.frameStride == 1;
        F A = x.phaseA, lfo = x.lfoPhase, B = x.phaseB;
        // By step (rings): phases A and LFO, the modulated phases and phase B's advances,
        // phase B. Each step's values are read a loop after they were stored, not from the
        // stores still in flight; phase B's advances two loops after (measured here, a few
        // per cent faster on AVX2, where a loop holds fewer frames).
        alignas(64) float phases[2][kStep], lfos[2][kStep], q[4][kStep], advances[4][kStep], phaseB[2][kStep];
        // A step of the recurrences: phase A and the LFO phase of step i, phase B of step i - 3
        // (either may be left out), each value stored before its advance. Every amount is at
        // least 0, so a phase only grows between wraps: one still below n after the step's
        // last addition reached n in no frame, and took no wrap. The additions go first
        // without the wraps, then each phase that reached n goes through the step again
        // frame by frame with them (about once a period). Phase B without keptB takes its
        // wraps frame by frame (its amounts may be negative).
        // The loops unrolled by four only: unrolled whole, the compiler keeps the values in
        // registers, spills them and builds the vectors of the step from them, which costs
        // more than the stores and loads.
        auto recurrences = [&](int32_t i, bool ahead, bool behind) {
            const F A0 = A, lfo0 = lfo, B0 = B;
            float* pa = phases[i & 1];
            float* pl = lfos[i & 1];
            float* pb = phaseB[(i - 3) & 1];
            const float* amount = advances[(i - 3) & 3];
            if (ahead && behind) {
#pragma GCC unroll 4
                for (int32_t f = 0; f < kStep; ++f) {
                    pa[f] = A;
                    pl[f] = lfo;
                    pb[f] = B;
                    A = A + advanceA;
                    lfo = lfo + lfoIncrement;
                    B = keptB ? B + amount[f] : advanced<false>(B, amount[f], nf);
                }
            } else if (ahead) {
#pragma GCC unroll 4
                for (int32_t f = 0; f < kStep; ++f) {
                    pa[f] = A;
                    pl[f] = lfo;
                    A = A + advanceA;
                    lfo = lfo + lfoIncrement;
                }
            } else if (behind) {
#pragma GCC unroll 4
                for (int32_t f = 0; f < kStep; ++f) {
                    pb[f] = B;
                    B = keptB ? B + amount[f] : advanced<false>(B, amount[f], nf);
                }
            }
            if (ahead && !(A < nf)) [[unlikely]] {
                A = A0;
                for (int32_t f = 0; f < kStep; ++f) {
                    pa[f] = A;
                    A = advanced<true>(A, advanceA, nf);
                }
            }
            if (ahead && !(lfo < nf)) [[unlikely]] {
                lfo = lfo0;
                for (int32_t f = 0; f < kStep; ++f) {
                    pl[f] = lfo;
                    lfo = advanced<true>(lfo, lfoIncrement, nf);
                }
            }
            if (keptB && behind && !(B < nf)) [[unlikely]] {
                B = B0;
                for (int32_t f = 0; f < kStep; ++f) {
                    pb[f] = B;
                    B = advanced<true>(B, amount[f], nf);
                }
            }
        };
        // The sine at the LFO phase and wave B at phase A of step i.
        auto modulatorReads = [&](int32_t i, RF& L, RF& M0) {
            L = windowedRead(s, s.pairsSine, R::load(lfos[i & 1]), windowsL);
            M0 = windowedRead(s, s.pairsB, R::load(phases[i & 1]), windowsA);
        };
        // Step i's modulated phases and phase B's advances from those reads.
        auto modulated = [&](int32_t i, RF L, RF M0) {
            const RF swing = FR::swingOf(s.lfoDepth, L);
            R::store(q[i & 3], FR::modulated(M0, depths, swing, R::load(phases[i & 1])));
            R::store(advances[i & 3], FR::amountB(swing, incs));
        };
        // Wave A at step i's modulated phases, then at its phase B and the terms.
        auto carrierRead = [&](int32_t i) {
            return FL::template read<true>(s.waveA, s.pairsA, s.n, nf, R::load(q[i & 3]));
        };
        auto terms = [&](int32_t i, RF c1) {
            RF c2;
            if constexpr (keptB)
                c2 = windowedRead(s, s.pairsA, R::load(phaseB[i & 1]), windowsB);
            else
                c2 = FL::template read<false>(s.waveA, s.pairsA, s.n, nf, R::load(phaseB[i & 1]));
            const RF term = FR::term(c1, c2, levels, velocities);
            const RF v = active ? term : RF{} + 0.0f;
            if (byLane)
                R::store(out + i * kStep, v);
            else
                R::storeEvery(out + i * kStep * kLanes, kLanes, v);
        };
        // Loop i: the recurrences of step i (A, LFO) and i - 3 (B), the modulator reads of step
        // i - 1 and the terms of step i - 4.
        const int32_t steps = frames / kStep;
        for (int32_t i = 0; i < steps + 4; ++i) {
            recurrences(i, i < steps, i >= 3 && i - 3 < steps);
            if (i >= 1 && i - 1 < steps) {
                RF L, M0;
                modulatorReads(i - 1, L, M0);
                modulated(i - 1, L, M0);
            }
            if (i >= 4) terms(i - 4, carrierRead(i - 4));
        }
        for (int32_t r = steps * kStep; r < frames; ++r) {
            F swing, m;
            FT::template modulator<true>(s, nf, A, lfo, depth, swing, m);
            const F term = FT::template carrier<keptB>(s, nf, m, B, a, s.velocity[lane]);
            out[r * s.frameStride] = active ? term : 0.0f;
            A = FT::template advance<true>(A, advanceA, nf);
            lfo = FT::template advance<true>(lfo, lfoIncrement, nf);
            B = FT::template advance<keptB>(B, FT::amountB(swing, inc), nf);
        }
        x.phaseA = A;
        x.lfoPhase = lfo;
        x.phaseB = B;
        x.count = static_cast<int32_t>(static_cast<uint32_t>(x.count) + static_cast<uint32_t>(frames));
    }

    static void pass(const LaneState& s, int lane, int32_t frames, I activeLanes, typename VF::Lanes& lanes) {
        typename VF::Lanes x = lanes;  // a copy that the stores below cannot alias
        bool kept, keptB;
        VF::keptRanges(s, lane, x, kept, keptB);
        if (keptB)
            OneLaneSteady::overlapped<true>(s, lane, frames, activeLanes, x);
        else if (kept)
            OneLaneSteady::overlapped<false>(s, lane, frames, activeLanes, x);
        else
            OneLaneSteady::frames(s, lane, frames, activeLanes, x);
        lanes = x;
    }
};

}  // namespace fennomar
