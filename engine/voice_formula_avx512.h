// The steady passes that only the AVX-512 lane units take, made of the formula's parts in
// engine/voice_formula.h: the eight lanes with two frames in each group of R (FramePairSteady)
// and one lane with several frames in each group of R (OneLaneSteady). Include only from the
// AVX-512 lane units.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "engine/voice_formula.h"
#include "engine/voice_vectors_avx512.h"

namespace fennomar {

// The steady pass of the eight lanes with R holding two frames (frame r in its low half,
// r + 1 in its high half); R provides join/low/high, lows/highs (halves of groups) and
// pairMask, T advance(count, k) (k increments at once).
template <class T, class R>
struct FramePairSteady {
    using VF = VoiceFormula<T, R>;
    using F = typename VF::F;
    using I = typename VF::I;
    using M = typename VF::M;
    using RF = typename R::F;
    using FT = LaneFormula<T>;
    using FR = LaneFormula<R>;
    // Two of the four reads of a step by loads, the others by the gathers: both at work at
    // once (measured here, a few per cent faster than either alone).
    using FL = LaneFormula<LoadedPairs<R>>;
    static_assert(T::kWidth == kLanes && R::kWidth == 2 * kLanes);

    // Frame r by the general rule (both: phase A and the LFO phase side by side in a group of
    // R), its term into out.
    [[gnu::noinline]] static void generalFrame(const LaneState& s, float* out, M active, F a, F pitch, F depth,
                                               RF& both, F& phaseB, int32_t r) {
        const float nf = static_cast<float>(s.n);
        F A = R::low(both), lfo = R::high(both);
        F swing, q;
        FT::modulator(s, nf, A, lfo, depth, swing, q);
        const F term = FT::carrier(s, nf, q, phaseB, a, T::load(s.velocity));
        T::store(out + r * kLanes, T::select(active, term, F{} + 0.0f));
        const F inc = FT::increment(T::load(s.phaseStep), s.bend[r]);
        FT::advancePhases(A, phaseB, lfo, pitch, inc, swing, T::load(s.lfoIncrement), nf);
        both = R::join(A, lfo);
    }

    // The steady pass, its terms written to the contributions. While phase A and the LFO
    // phase lie in 0 <= p < n (not -0) and so do their advances (the bend held), neither can
    // leave that range: one wrap each and no range check for their reads. The frame pairs
    // then go through three stages, each pair a stage further per step, so that no stage waits
    // for the reads of the one before within a step: (1) phase A and the LFO advance, wave B
    // and the sine are read; (2) phase B advances, the modulated phase is formed; (3) the
    // carrier reads and the terms. Frames before the phases are in range, a frame left over
    // and every pass without a held bend go a frame at a time by the general rule. Every value
    // is computed by the same operations as the general rule.
    static void pass(const LaneState& s, int lane0, int32_t frames, I activeLanes, typename VF::Lanes& lanes) {
        typename VF::Lanes x = lanes;  // a copy that the stores below cannot alias
        float* out = s.contribution + lane0;
        const float nf = static_cast<float>(s.n);
        const M active = T::fromInt(activeLanes);
        const F step = T::load(s.phaseStep);
        const F velocity = T::load(s.velocity);
        const F depth = s.modulation * x.m;
        const F a = x.a, pitch = x.p;
        const float lfoDepth = s.lfoDepth;
        const bool everyLane = T::allSet(active);
        const auto activePair = R::pairMask(active);
        const RF depths = R::join(depth, depth), levels = R::join(a, a), velocities = R::join(velocity, velocity);
        const F heldInc = FT::increment(step, s.bend[0]);
        const RF advance = R::join(FT::amountA(pitch, heldInc), T::load(s.lfoIncrement));
        const RF incs = R::join(heldInc, heldInc);
        const bool advanceInRange = s.bendHeld && R::allSet(R::within(advance, nf));
        RF both = R::join(x.phaseA, x.lfoPhase);
        F& phaseB = x.phaseB;
        int32_t r = 0;
        auto general = [&](int32_t frame) {
            RF phases = both;
            F phase = phaseB;
            generalFrame(s, out, active, a, pitch, depth, phases, phase, frame);
            both = phases;
            phaseB = phase;
        };
        while (r < frames && !(advanceInRange && R::allSet(R::within(both, nf)))) general(r++);
        // Phase B stays in 0 <= p < n too under the conditions of keptRanges.
        typename VF::Lanes now = x;
        now.phaseA = R::low(both);
        now.lfoPhase = R::high(both);
        bool keptA, keptB;  // keptA holds here whenever frames are left
        VF::keptRanges(s, lane0, now, keptA, keptB);
        auto pipeline = [&](auto keptType) {
            constexpr bool kept = decltype(keptType)::value;
            // Stage outputs: (1) wave B, the sine and phase A of frames r - 2 and r - 1; (2) the
            // modulated phase and phase B of frames r - 4 and r - 3.
            RF M0{}, L{}, A{}, q{}, B{};
            bool first = false, second = false;  // stage 1 and stage 2 hold a pair
            auto stage2 = [&] {
                const RF swing = FR::swingOf(lfoDepth, L);
                const RF advanceB = FR::amountB(swing, incs);
                const F B0 = phaseB;
                const F B1 = FT::template advance<kept>(B0, R::low(advanceB), nf);
                phaseB = FT::template advance<kept>(B1, R::high(advanceB), nf);
                B = R::join(B0, B1);
                q = FR::modulated(M0, depths, swing, A);
            };
            auto stage3 = [&](int32_t frame) {
                const RF c1 = FR::template read<true>(s.waveA, s.pairsA, s.n, nf, q);
                RF c2;
                if constexpr (kept)
                    c2 = FL::readInRange(s.pairsA, B);
                else
                    c2 = FR::template read<false>(s.waveA, s.pairsA, s.n, nf, B);
                const RF term = FR::term(c1, c2, levels, velocities);
                R::store(out + frame * kLanes, everyLane ? term : R::select(activePair, term, RF{} + 0.0f));
            };
            auto stage1 = [&] {
                const RF both1 = FR::template advance<true>(both, advance, nf);
                A = R::lows(both, both1);
                const RF lfo = R::highs(both, both1);
                both = FR::template advance<true>(both1, advance, nf);
                M0 = FR::readInRange(s.pairsB, A);
                // The LFO phase moves slowly: both frames' sine pairs by one load per lane
                // where it can.
                const auto j = R::truncate(lfo);
                RF entry, step;
                if (neighbourPairs<Avx512Tag>(s.pairsSine, j, s.n, entry, step)) [[likely]]
                    L = step * R::fraction(lfo, j) + entry;
                else
                    L = FL::readInRange(s.pairsSine, lfo);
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
        x.phaseA = R::low(both);
        x.lfoPhase = R::high(both);
        x.count = T::advance(x.count, frames);
        lanes = x;
    }
};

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
    // The table reads of a step by 64-bit loads, one per frame: measured here, faster than
    // the gathers for a lane on its own.
    using FL = LaneFormula<LoadedPairs<R>>;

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

    // The read of sixteen frames at phases in 0 <= p < n (not -0), as FL::readInRange gives
    // it: a slow phase (the LFO; phases A and B of a low key) fetches its pairs through
    // windows of the table where they fit.
    // windows: 1, 2 or 4 (windowsFor), 0 for none.
    static RF windowedRead(const LaneState& s, const float* pairs, RF phase, int windows) {
        const auto j = R::truncate(phase);
        RF entry, step;
        bool fetched = false;
        switch (windows) {
        case 1: fetched = windowPairs<Avx512Tag, 1>(pairs, j, s.n, entry, step); break;
        case 2: fetched = windowPairs<Avx512Tag, 2>(pairs, j, s.n, entry, step); break;
        case 4: fetched = windowPairs<Avx512Tag, 4>(pairs, j, s.n, entry, step); break;
        default: break;
        }
        if (fetched) return step * R::fraction(phase, j) + entry;
        return FL::readInRange(pairs, phase);
    }

    // The windows that a step's frames fit in at about amount entries a frame: their indices
    // then span at most 15 amount + 1 entries. 0: none (sixteen 64-bit loads cost less).
    static int windowsFor(float amount) {
        const float span = 15.0f * amount + 1.0f;
        return span < 16.0f ? 1 : span < 32.0f ? 2 : span < 64.0f ? 4 : 0;
    }

    // The pass while the ranges are kept (so the bend is held: every frame's increment, and
    // phase A's advance, is that of frame 0), in steps of kStep frames that overlap: step i's
    // phase A and LFO phase advance in the same scalar loop as step i - 1's phase B, so that
    // the three recurrences run side by side; then step i's modulator reads and step i - 1's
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
        // stores still in flight.
        alignas(64) float phases[2][kStep], lfos[2][kStep], q[4][kStep], advances[4][kStep], phaseB[2][kStep];
        // A step of the recurrences: phase A and the LFO phase of step i, phase B of step i - 2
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
            float* pb = phaseB[(i - 2) & 1];
            const float* amount = advances[(i - 2) & 3];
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
        // Loop i: the recurrences of step i (A, LFO) and i - 2 (B), the modulator reads of step
        // i - 1 and the terms of step i - 3.
        const int32_t steps = frames / kStep;
        for (int32_t i = 0; i < steps + 3; ++i) {
            recurrences(i, i < steps, i >= 2 && i - 2 < steps);
            if (i >= 1 && i - 1 < steps) {
                RF L, M0;
                modulatorReads(i - 1, L, M0);
                modulated(i - 1, L, M0);
            }
            if (i >= 3) terms(i - 3, carrierRead(i - 3));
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
