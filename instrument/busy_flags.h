// The two flags that keep the audio thread's calls into the engine apart from the engine
// changes made by other threads. Each side raises its own flag before it looks at the
// other's (sequentially consistent), and waits by yielding its time slice.
#pragma once

#include <atomic>
#include <cstdint>

namespace fennomar {

struct BusyFlags {
    std::atomic<uint8_t> audioBusy{0};   // raised by the audio thread inside the engine
    std::atomic<uint8_t> editorBusy{0};  // raised by a writer that changes the engine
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

inline void leaveEngine(BusyFlags& flags) { flags.audioBusy.store(0); }

// Writer side: raise editorBusy and wait until the audio thread has left the engine. A
// writer that finds the flag already raised by another writer (a host automating from its
// audio thread between blocks while its user-interface thread changes a program) waits for
// it first, so that writers never overlap either.
inline void beginEngineChange(BusyFlags& flags) {
    while (flags.editorBusy.exchange(1) != 0) yieldTimeSlice();
    while (flags.audioBusy.load() != 0) yieldTimeSlice();
}

inline void endEngineChange(BusyFlags& flags) { flags.editorBusy.store(0); }

// Brackets one engine change made outside the audio thread.
class EngineChange {
public:
    explicit EngineChange(BusyFlags& flags) : flags_(flags) { beginEngineChange(flags_); }
    ~EngineChange() { endEngineChange(flags_); }
    EngineChange(const EngineChange&) = delete;
    EngineChange& operator=(const EngineChange&) = delete;

private:
    BusyFlags& flags_;
};

}  // namespace fennomar
