/*
 * Holds the events in one malloc'd array, packed from index 0. Capacity changes only together with
 * the storage, so after a failed allocation it still matches what is there and a later call can
 * try again.
 */
#include "plugin/event_queue.h"

#include <cstdlib>
#include <cstring>

namespace fennomar {

void initQueue(MidiEventQueue& queue) {
    queue.count = 0;
    queue.entries = static_cast<QueuedEvent*>(std::malloc(sizeof(QueuedEvent) * kPreparedQueueCapacity));
    queue.capacity = queue.entries != nullptr ? kPreparedQueueCapacity : 0;
}

void prepareQueue(MidiEventQueue& queue) {
    // Also keeps a queue that reserveQueue grew further from being cut back.
    if (queue.capacity >= kPreparedQueueCapacity) return;
    void* entries = std::realloc(queue.entries, sizeof(QueuedEvent) * kPreparedQueueCapacity);
    if (entries == nullptr) return;
    queue.entries = static_cast<QueuedEvent*>(entries);
    queue.capacity = kPreparedQueueCapacity;
}

void releaseQueue(MidiEventQueue& queue) {
    std::free(queue.entries);
    queue.entries = nullptr;
    queue.count = queue.capacity = 0;
}

bool reserveQueue(MidiEventQueue& queue, int32_t extra) {
    // Summed in 64 bits, as count + extra could overflow int32_t.
    const int64_t needed = static_cast<int64_t>(queue.count) + extra;
    if (needed <= queue.capacity) return true;
    // A full queue of 8192 asked for 1 more gets 8225, so the next 32 single requests need no
    // realloc.
    const int64_t grown = needed + 32;
    if (grown > INT32_MAX / static_cast<int64_t>(sizeof(QueuedEvent))) return false;
    void* entries = std::realloc(queue.entries, sizeof(QueuedEvent) * static_cast<size_t>(grown));
    if (entries == nullptr) return false;
    queue.entries = static_cast<QueuedEvent*>(entries);
    queue.capacity = static_cast<int32_t>(grown);
    return true;
}

void dropApplied(MidiEventQueue& queue, int32_t applied) {
    if (applied <= 0) return;
    if (applied >= queue.count) {
        queue.count = 0;
        return;
    }
    // The ranges may overlap: with 5 queued and 2 applied, entries 2..4 move to 0..2.
    std::memmove(queue.entries, queue.entries + applied,
                 sizeof(QueuedEvent) * static_cast<size_t>(queue.count - applied));
    queue.count -= applied;
}

}  // namespace fennomar
