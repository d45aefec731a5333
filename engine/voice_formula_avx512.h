// The steady pass that only the AVX-512 lane unit of the eight lanes takes, made of the
// formula's parts in engine/voice_formula.h: the eight lanes with two frames in each group of R
// (FramePairSteady). Include only from the AVX-512 lane units.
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

}  // namespace fennomar
