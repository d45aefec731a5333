// A small CLAP host: loads a .clap file as hosts do (entry, init with the path, factory,
// create, init), offers the host extensions the plug-in may ask for and records what the
// plug-in asks of it, and drives one instance through typed calls. One instance is driven
// from one thread at a time unless a caller says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clapabi/core.h"
#include "clapabi/events.h"
#include "clapabi/gui.h"
#include "clapabi/params.h"
#include "clapabi/ports.h"
#include "clapabi/small_extensions.h"
#include "clapabi/state.h"

namespace fennomar::host {

// One event of any record the host sends or receives.
union ClapEvent {
    clap::clap_event_header header;
    clap::clap_event_note note;
    clap::clap_event_midi midi;
    clap::clap_event_param_value param;
    clap::clap_event_param_gesture gesture;
};

ClapEvent clapNote(uint32_t time, uint16_t type, int16_t channel, int16_t key, double velocity, int32_t noteId = -1);
ClapEvent clapMidi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
ClapEvent clapParam(uint32_t time, clap::clap_id id, double value);

// What the plug-in asked of the host.
struct ClapHostRecord {
    int flushRequests = 0;
    int callbackRequests = 0;
    int restartRequests = 0;
    std::vector<uint32_t> rescans;       // params.rescan flags, in order
    std::vector<std::string> logs;       // log messages
    std::vector<int> fds;                // registered and not yet unregistered
    std::vector<clap::clap_id> timers;   // likewise
    std::vector<uint32_t> timerPeriods;  // ms, of the timers above
    int stateDirty = 0;
};

class ClapPlugin {
public:
    // Loads the file, initialises its entry with the path and creates and initialises the
    // first plug-in of its factory. offerRunLoop: the host answers timer-support and
    // posix-fd-support. Null and error set when any step fails.
    static std::unique_ptr<ClapPlugin> load(const std::string& path, std::string& error, bool offerRunLoop = true);
    // Deactivates if active, destroys the instance, deinitialises the entry, unloads.
    ~ClapPlugin();
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    const clap::clap_plugin_entry* entry() const { return entry_; }
    const clap::clap_plugin_factory* factory() const { return factory_; }
    const clap::clap_plugin* plugin() const { return plugin_; }
    const ClapHostRecord& record() const { return record_; }
    // The plug-in's table of id, or null.
    const void* extension(const char* id) const;
    const clap::clap_plugin_params* params() const { return params_; }
    const clap::clap_plugin_state* state() const { return state_; }
    const clap::clap_plugin_gui* gui() const { return gui_; }

    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    // One block into left and right (each frames long): the events, sorted by time; the
    // plug-in's output events are kept in outEvents.
    clap::clap_process_status process(uint32_t frames, const std::vector<ClapEvent>& events, float* left, float* right);
    // params.flush with the events; output events into outEvents.
    void flush(const std::vector<ClapEvent>& events);
    const std::vector<ClapEvent>& outEvents() const { return outEvents_; }

    double value(clap::clap_id id);
    std::string valueText(clap::clap_id id, double value);
    bool textValue(clap::clap_id id, const std::string& text, double* value);

    // state.save through a stream that takes at most piece bytes a call; empty on failure.
    std::vector<uint8_t> save(size_t piece);
    // state.load through a stream that serves at most piece bytes a call, then 0.
    bool load(const std::vector<uint8_t>& bytes, size_t piece);

    // The host's run loop for an open editor: calls on_fd for the registered descriptors that
    // are readable and on_timer for every registered timer. Main thread.
    void runLoopOnce();

    // For the host's own functions.
    ClapHostRecord& recordForHost() { return record_; }
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    clap::clap_id addTimer(uint32_t period) {
        record_.timers.push_back(nextTimer_);
        record_.timerPeriods.push_back(period);
        return nextTimer_++;
    }

private:
    ClapPlugin();
    static const void* CLAP_ABI hostExtension(const clap::clap_host* host, const char* id);

    std::string path_;
    void* library_ = nullptr;
    const clap::clap_plugin_entry* entry_ = nullptr;
    bool entryInitialised_ = false;
    const clap::clap_plugin_factory* factory_ = nullptr;
    const clap::clap_plugin* plugin_ = nullptr;
    const clap::clap_plugin_params* params_ = nullptr;
    const clap::clap_plugin_state* state_ = nullptr;
    const clap::clap_plugin_gui* gui_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    bool offerRunLoop_ = true;
    std::thread::id mainThread_;
    clap::clap_host host_{};
    ClapHostRecord record_;
    std::vector<ClapEvent> outEvents_;
    clap::clap_id nextTimer_ = 1;
    int64_t steadyTime_ = 0;
};

}  // namespace fennomar::host
