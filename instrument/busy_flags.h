// The flags that keep the audio thread's calls into the engine apart from the engine changes
// made by other threads, and the writers apart from each other.
//
// A writer (a program change, a chunk, a parameter change, the developer file, a rate change)
// first becomes the one writer that builds (writing), then builds whatever takes time outside
// the engine exclusion, into storage that the audio thread is not reading, and raises
// editorBusy only to make it current: pointer swaps and copies of some hundred bytes. The
// audio thread never looks at writing, so it waits at most for such a commit.
//
// audioBusy and editorBusy: each side raises its own flag before it looks at the other's
// (sequentially consistent), and waits by yielding its time slice.
#pragma once

#include <atomic>
#include <cstdint>

namespace fennomar {

struct BusyFlags {
    std::atomic<uint8_t> audioBusy{0};   // raised by the audio thread inside the engine
    std::atomic<uint8_t> editorBusy{0};  // raised by a writer that makes a change current
    std::atomic<uint8_t> writing{0};     // held by the one writer that builds
};

// Gives up the rest of the time slice: Sleep(0) on Windows, sched_yield elsewhere.
void yieldTimeSlice();

// Audio side: raise audioBusy; while editorBusy is up, lower it, yield and raise it again.
inline void enterEngine(BusyFlags& flags) {
    flags.audioBusy.store(1);
    while (flags.editorBusy.load() != 0) {
        flags.audioBusy.store(0);
        yieldTimeSlice();
        flags.audioBusy.store(1);
    }
}

// Leaving needs only release: a writer that reads the 0 sees the engine as the audio thread
// left it, and the next enterEngine's sequentially consistent store comes after this one.
inline void leaveEngine(BusyFlags& flags) { flags.audioBusy.store(0, std::memory_order_release); }

// Writer side: raise editorBusy and wait until the audio thread has left the engine. A
// writer that finds the flag already raised by another one waits for it first, so that two
// commits never overlap either.
inline void beginEngineChange(BusyFlags& flags) {
    while (flags.editorBusy.exchange(1) != 0) yieldTimeSlice();
    while (flags.audioBusy.load() != 0) yieldTimeSlice();
}

inline void endEngineChange(BusyFlags& flags) { flags.editorBusy.store(0); }

// Brackets one commit made outside the audio thread; without flags (an engine that no effect
// drives) it does nothing.
class EngineChange {
public:
    explicit EngineChange(BusyFlags& flags) : flags_(&flags) { beginEngineChange(flags); }
    explicit EngineChange(BusyFlags* flags) : flags_(flags) {
        if (flags_ != nullptr) beginEngineChange(*flags_);
    }
    ~EngineChange() {
        if (flags_ != nullptr) endEngineChange(*flags_);
    }
    EngineChange(const EngineChange&) = delete;
    EngineChange& operator=(const EngineChange&) = delete;

private:
    BusyFlags* flags_;
};

// Becomes the writer that builds, if no other writer is; never waits.
inline bool tryBeginWriting(BusyFlags& flags) {
    uint8_t idle = 0;
    return flags.writing.compare_exchange_strong(idle, 1);
}

inline void endWritingFlag(BusyFlags& flags) { flags.writing.store(0); }

}  // namespace fennomar
