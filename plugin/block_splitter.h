// Splits one host block into sub-blocks at the frame offsets of its queued events.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "plugin/event_queue.h"

namespace fennomar {

// Walks n frames: renders each stretch up to the next event's offset (or to n when the
// offset lies beyond) in sub-blocks of at most maxSubBlock frames, then applies the event.
// An event whose offset lies behind the position is applied at the position; events at or
// beyond n are applied after the whole block. `stopped()` is asked before each stretch and
// each sub-block (the effect was suspended): a stretch cut short by it still applies the
// event that ends it, then the walk stops. `render(first, length)` and `apply(event)` do the
// work. An `apply` that returns bool may hold an event back (false): it and the events after it
// stay for a later block, and the rest of this one renders without them. Returns the number of
// events applied.
template <class Stopped, class Render, class Apply>
int32_t splitBlock(int32_t n, const QueuedEvent* events, int32_t count, int32_t maxSubBlock, Stopped stopped,
                   Render render, Apply apply) {
    if (n <= 0) return 0;
    if (maxSubBlock < 1) maxSubBlock = 1;
    int32_t p = 0;
    int32_t e = 0;
    bool held = false;
    for (;;) {
        if (stopped()) break;
        const bool pending = e < count && !held;
        if (p >= n && !pending) break;
        const int32_t end = pending ? std::min(std::max(events[e].frameOffset, p), n) : n;
        while (p < end && !stopped()) {
            const int32_t length = std::min(maxSubBlock, end - p);
            render(p, length);
            p += length;
        }
        if (!pending) continue;
        if constexpr (std::is_same_v<decltype(apply(events[e])), bool>) {
            if (!apply(events[e])) {
                held = true;
                continue;
            }
        } else {
            apply(events[e]);
        }
        ++e;
    }
    return e;
}

}  // namespace fennomar
