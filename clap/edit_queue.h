// The editor's knob edits on their way to the host: gesture begin, value and gesture end,
// written on the editor's input thread and read by the next process or flush (audio thread,
// or main while inactive). One writer and one reader; a full queue drops the edit (the host
// then learns the value from the next edit or a rescan).
#pragma once

#include <atomic>
#include <cstdint>

namespace fennomar {

enum EditKind : uint8_t {
    kEditBegin = 0,
    kEditValue = 1,
    kEditEnd = 2,
};

struct EditEntry {
    uint8_t kind;  // EditKind
    int32_t index;
    float value;
};

constexpr uint32_t kEditQueueSize = 256;  // a power of two; a drag brings some tens per block

struct EditQueue {
    EditEntry entries[kEditQueueSize];
    std::atomic<uint32_t> head{0};  // next to read
    std::atomic<uint32_t> tail{0};  // next to write
};

inline bool pushEdit(EditQueue& queue, const EditEntry& entry) {
    const uint32_t tail = queue.tail.load(std::memory_order_relaxed);
    if (tail - queue.head.load(std::memory_order_acquire) >= kEditQueueSize) return false;
    queue.entries[tail % kEditQueueSize] = entry;
    queue.tail.store(tail + 1, std::memory_order_release);
    return true;
}

inline bool popEdit(EditQueue& queue, EditEntry& entry) {
    const uint32_t head = queue.head.load(std::memory_order_relaxed);
    if (head == queue.tail.load(std::memory_order_acquire)) return false;
    entry = queue.entries[head % kEditQueueSize];
    queue.head.store(head + 1, std::memory_order_release);
    return true;
}

}  // namespace fennomar
