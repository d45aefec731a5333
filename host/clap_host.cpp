/*
 * Loads a CLAP plug-in from a shared library and plays the host to it, so that calling code can
 * drive it and look at what it asked for. Calls go two ways: ClapPlugin's methods call into the
 * plug-in, and the free functions in the unnamed namespace are the callbacks it makes, which find
 * their ClapPlugin through host_data and mostly just note the call in its record. Events and state
 * pass through small adapters over vectors. The order is load, activate, startProcessing, process,
 * then the reverse, which the destructor completes where the caller has not.
 */
#include "host/clap_host.h"

#include <algorithm>
#include <cstring>

#ifndef _WIN32
#include <poll.h>
#endif

#include "host/library.h"

namespace fennomar::host {

namespace {

// Holds because the constructor sets host_data to this and load hands the plug-in the address of
// host_, so a ClapPlugin must stay at one address while its plug-in lives.
ClapPlugin& self(const clap::clap_host* host) { return *static_cast<ClapPlugin*>(host->host_data); }

// Context of a clap_input_events list. It borrows the caller's vector, which must outlive the call
// into the plug-in and stay unchanged during it, as inputGet hands out pointers to its elements.
struct InputList {
    const std::vector<ClapEvent>* events;
};

uint32_t CLAP_ABI inputSize(const clap::clap_input_events* list) {
    return static_cast<uint32_t>(static_cast<const InputList*>(list->ctx)->events->size());
}

const clap::clap_event_header* CLAP_ABI inputGet(const clap::clap_input_events* list, uint32_t index) {
    const auto& events = *static_cast<const InputList*>(list->ctx)->events;
    // An index past the end gives null rather than reading outside the vector.
    return index < events.size() ? &events[index].header : nullptr;
}

// Copies the event, since the plug-in's memory need only hold for the call. A size below a bare
// header or above ClapEvent is refused, which keeps the memcpy inside copy; a shorter event leaves
// the rest of copy zero.
bool CLAP_ABI outputPush(const clap::clap_output_events* list, const clap::clap_event_header* event) {
    auto& events = *static_cast<std::vector<ClapEvent>*>(list->ctx);
    if (event == nullptr || event->size > sizeof(ClapEvent) || event->size < sizeof(clap::clap_event_header))
        return false;
    ClapEvent copy{};
    std::memcpy(&copy, event, event->size);
    events.push_back(copy);
    return true;
}

// Context of both state streams: piece is the most bytes moved per call, position the read offset,
// which writing leaves alone.
struct Stream {
    std::vector<uint8_t>* bytes;
    size_t piece;
    size_t position;
};

// Takes at most piece bytes and returns how many, so the plug-in has to loop: 10 bytes with a
// piece of 4 go in calls of 4, 4 and 2.
int64_t CLAP_ABI streamWrite(const clap::clap_ostream* stream, const void* buffer, uint64_t size) {
    auto& s = *static_cast<Stream*>(stream->ctx);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, s.piece));
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    s.bytes->insert(s.bytes->end(), bytes, bytes + n);
    return static_cast<int64_t>(n);
}

int64_t CLAP_ABI streamRead(const clap::clap_istream* stream, void* buffer, uint64_t size) {
    auto& s = *static_cast<Stream*>(stream->ctx);
    // Cannot wrap: position grows only by n, which is never more than left.
    const size_t left = s.bytes->size() - s.position;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(std::min<uint64_t>(size, s.piece), left));
    // An empty vector may have a null data(), which memcpy must not get even for no bytes.
    // Returning 0 tells the plug-in that the stream has ended.
    if (n > 0) std::memcpy(buffer, s.bytes->data() + s.position, n);
    s.position += n;
    return static_cast<int64_t>(n);
}

// The host's functions.
void CLAP_ABI requestRestart(const clap::clap_host* host) { ++self(host).recordForHost().restartRequests; }
void CLAP_ABI requestProcess(const clap::clap_host*) {}
// Only counted: on_main_thread is not called from here, so the plug-in gets no callback in answer.
void CLAP_ABI requestCallback(const clap::clap_host* host) { ++self(host).recordForHost().callbackRequests; }

void CLAP_ABI paramsRescan(const clap::clap_host* host, clap::clap_param_rescan_flags flags) {
    self(host).recordForHost().rescans.push_back(flags);
}
void CLAP_ABI paramsClear(const clap::clap_host*, clap::clap_id, clap::clap_param_clear_flags) {}
void CLAP_ABI paramsRequestFlush(const clap::clap_host* host) { ++self(host).recordForHost().flushRequests; }
const clap::clap_host_params kHostParams = {paramsRescan, paramsClear, paramsRequestFlush};

void CLAP_ABI stateMarkDirty(const clap::clap_host* host) { ++self(host).recordForHost().stateDirty; }
const clap::clap_host_state kHostState = {stateMarkDirty};

void CLAP_ABI logLog(const clap::clap_host* host, clap::clap_log_severity, const char* message) {
    // A std::string cannot be built from a null pointer, so a null message is logged as an empty
    // one and still counts as an entry.
    self(host).recordForHost().logs.emplace_back(message != nullptr ? message : "");
}
const clap::clap_host_log kHostLog = {logLog};

bool CLAP_ABI isMainThread(const clap::clap_host* host) { return self(host).isMainThread(); }
// Every thread but the one that constructed the ClapPlugin counts as an audio thread, so process
// called on the constructing thread is reported as running on the main thread.
bool CLAP_ABI isAudioThread(const clap::clap_host* host) { return !self(host).isMainThread(); }
const clap::clap_host_thread_check kHostThreadCheck = {isMainThread, isAudioThread};

bool CLAP_ABI registerTimer(const clap::clap_host* host, uint32_t period, clap::clap_id* id) {
    if (id == nullptr) return false;
    *id = self(host).addTimer(period);
    return true;
}
bool CLAP_ABI unregisterTimer(const clap::clap_host* host, clap::clap_id id) {
    auto& timers = self(host).recordForHost().timers;
    auto& periods = self(host).recordForHost().timerPeriods;
    const auto at = std::find(timers.begin(), timers.end(), id);
    if (at == timers.end()) return false;
    // timers and timerPeriods run in parallel, one period per id at the same index. The period
    // goes first because erasing from timers invalidates the iterator that gives the index.
    periods.erase(periods.begin() + (at - timers.begin()));
    timers.erase(at);
    return true;
}
const clap::clap_host_timer_support kHostTimer = {registerTimer, unregisterTimer};

// The flags are not kept; runLoopOnce polls each descriptor for reading. One registered twice is
// listed twice, and unregisterFd takes out one entry per call.
bool CLAP_ABI registerFd(const clap::clap_host* host, int fd, clap::clap_posix_fd_flags_t) {
    self(host).recordForHost().fds.push_back(fd);
    return true;
}
bool CLAP_ABI modifyFd(const clap::clap_host*, int, clap::clap_posix_fd_flags_t) { return true; }
bool CLAP_ABI unregisterFd(const clap::clap_host* host, int fd) {
    auto& fds = self(host).recordForHost().fds;
    const auto at = std::find(fds.begin(), fds.end(), fd);
    if (at == fds.end()) return false;
    fds.erase(at);
    return true;
}
const clap::clap_host_posix_fd_support kHostFd = {registerFd, modifyFd, unregisterFd};

void CLAP_ABI guiResizeHintsChanged(const clap::clap_host*) {}
// Resize, show and hide requests are all refused, so the plug-in has to manage with the size and
// visibility it has.
bool CLAP_ABI guiRequestResize(const clap::clap_host*, uint32_t, uint32_t) { return false; }
bool CLAP_ABI guiRequestShow(const clap::clap_host*) { return false; }
bool CLAP_ABI guiRequestHide(const clap::clap_host*) { return false; }
void CLAP_ABI guiClosed(const clap::clap_host*, bool) {}
const clap::clap_host_gui kHostGui = {guiResizeHintsChanged, guiRequestResize, guiRequestShow, guiRequestHide,
                                      guiClosed};

}  // namespace

// The header's size is that of the note struct, not of ClapEvent, since a receiver judges the
// event by it. type selects the kind of note event, such as on or off.
ClapEvent clapNote(uint32_t time, uint16_t type, int16_t channel, int16_t key, double velocity, int32_t noteId) {
    ClapEvent event{};
    event.note.header = {sizeof(clap::clap_event_note), time, clap::CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.note.note_id = noteId;
    event.note.port_index = 0;
    event.note.channel = channel;
    event.note.key = key;
    event.note.velocity = velocity;
    return event;
}

ClapEvent clapMidi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
    ClapEvent event{};
    event.midi.header = {sizeof(clap::clap_event_midi), time, clap::CLAP_CORE_EVENT_SPACE_ID, clap::CLAP_EVENT_MIDI, 0};
    event.midi.port_index = 0;
    event.midi.data[0] = status;
    event.midi.data[1] = data1;
    event.midi.data[2] = data2;
    return event;
}

ClapEvent clapParam(uint32_t time, clap::clap_id id, double value) {
    ClapEvent event{};
    event.param.header = {sizeof(clap::clap_event_param_value), time, clap::CLAP_CORE_EVENT_SPACE_ID,
                          clap::CLAP_EVENT_PARAM_VALUE, 0};
    event.param.param_id = id;
    // In CLAP -1 is the wildcard for note, port, channel and key, so the value applies to the
    // parameter as a whole and not to single voices.
    event.param.note_id = -1;
    event.param.port_index = event.param.channel = event.param.key = -1;
    event.param.value = value;
    return event;
}

// The constructing thread becomes the main thread that the thread check answers by, so load has to
// be called on the thread meant to be it.
ClapPlugin::ClapPlugin() : mainThread_(std::this_thread::get_id()) {
    host_.clap_version = clap::CLAP_VERSION;
    host_.host_data = this;
    host_.name = "Fennomar test host";
    host_.vendor = "qel";
    host_.url = "";
    host_.version = "1.0";
    host_.get_extension = hostExtension;
    host_.request_restart = requestRestart;
    host_.request_process = requestProcess;
    host_.request_callback = requestCallback;
}

const void* CLAP_ABI ClapPlugin::hostExtension(const clap::clap_host* host, const char* id) {
    const ClapPlugin& plugin = self(host);
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, clap::CLAP_EXT_PARAMS) == 0) return &kHostParams;
    if (std::strcmp(id, clap::CLAP_EXT_STATE) == 0) return &kHostState;
    if (std::strcmp(id, clap::CLAP_EXT_LOG) == 0) return &kHostLog;
    if (std::strcmp(id, clap::CLAP_EXT_THREAD_CHECK) == 0) return &kHostThreadCheck;
    if (std::strcmp(id, clap::CLAP_EXT_GUI) == 0) return &kHostGui;
    // Without offerRunLoop the plug-in is told that the host has neither timers nor descriptors.
    // load sets the flag before creating the plug-in, which may ask as early as its init.
    if (plugin.offerRunLoop_ && std::strcmp(id, clap::CLAP_EXT_TIMER_SUPPORT) == 0) return &kHostTimer;
    if (plugin.offerRunLoop_ && std::strcmp(id, clap::CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kHostFd;
    return nullptr;
}

// Each early return destroys p, and the destructor undoes just the steps that were reached, so a
// failure needs no clean-up here. Only the first plug-in of the factory is created.
std::unique_ptr<ClapPlugin> ClapPlugin::load(const std::string& path, std::string& error, bool offerRunLoop) {
    std::unique_ptr<ClapPlugin> p(new ClapPlugin());
    p->path_ = path;
    p->offerRunLoop_ = offerRunLoop;
    p->library_ = openLibrary(path, error);
    if (p->library_ == nullptr) return nullptr;
    p->entry_ = static_cast<const clap::clap_plugin_entry*>(findSymbol(p->library_, "clap_entry"));
    if (p->entry_ == nullptr) {
        error = "no clap_entry: not a CLAP plug-in";
        return nullptr;
    }
    if (!clap::clap_version_is_compatible(p->entry_->clap_version)) {
        error = "incompatible CLAP version";
        return nullptr;
    }
    if (!p->entry_->init(path.c_str())) {
        error = "entry init failed";
        return nullptr;
    }
    // Set only after a successful init, so that the destructor pairs deinit with it.
    p->entryInitialised_ = true;
    p->factory_ = static_cast<const clap::clap_plugin_factory*>(p->entry_->get_factory(clap::CLAP_PLUGIN_FACTORY_ID));
    if (p->factory_ == nullptr || p->factory_->get_plugin_count(p->factory_) == 0) {
        error = "no plug-in factory or no plug-in";
        return nullptr;
    }
    const clap::clap_plugin_descriptor* descriptor = p->factory_->get_plugin_descriptor(p->factory_, 0);
    if (descriptor == nullptr || descriptor->id == nullptr) {
        error = "no descriptor";
        return nullptr;
    }
    p->plugin_ = p->factory_->create_plugin(p->factory_, &p->host_, descriptor->id);
    if (p->plugin_ == nullptr) {
        error = "create_plugin failed";
        return nullptr;
    }
    if (!p->plugin_->init(p->plugin_)) {
        error = "plugin init failed";
        return nullptr;
    }
    // Asked for only now because CLAP forbids get_extension before the plug-in's init. Each
    // pointer is null where the plug-in lacks the extension.
    p->params_ = static_cast<const clap::clap_plugin_params*>(p->extension(clap::CLAP_EXT_PARAMS));
    p->state_ = static_cast<const clap::clap_plugin_state*>(p->extension(clap::CLAP_EXT_STATE));
    p->gui_ = static_cast<const clap::clap_plugin_gui*>(p->extension(clap::CLAP_EXT_GUI));
    return p;
}

// Innermost first: CLAP wants processing stopped before deactivation and that before destroy. The
// library closes last, as the code behind plugin_ and entry_ lies in it.
ClapPlugin::~ClapPlugin() {
    if (plugin_ != nullptr) {
        if (processing_) stopProcessing();
        if (active_) deactivate();
        plugin_->destroy(plugin_);
    }
    if (entryInitialised_) entry_->deinit();
    closeLibrary(library_);
}

const void* ClapPlugin::extension(const char* id) const {
    return plugin_ != nullptr ? plugin_->get_extension(plugin_, id) : nullptr;
}

bool ClapPlugin::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    // Keeps the plug-in's answer, so a refused activation is not followed by a deactivate from the
    // destructor.
    active_ = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    return active_;
}

void ClapPlugin::deactivate() {
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool ClapPlugin::startProcessing() {
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void ClapPlugin::stopProcessing() {
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

// Runs one block with no transport, no audio input and one stereo output of 32-bit floats. The
// events go over in the order given, and CLAP expects them sorted by time. What the plug-in sends
// back replaces the last call's output events.
clap::clap_process_status ClapPlugin::process(uint32_t frames, const std::vector<ClapEvent>& events, float* left,
                                              float* right) {
    InputList list{&events};
    const clap::clap_input_events in{&list, inputSize, inputGet};
    outEvents_.clear();
    const clap::clap_output_events out{&outEvents_, outputPush};
    float* channels[2] = {left, right};
    clap::clap_audio_buffer output{channels, nullptr, 2, 0, 0};
    clap::clap_process process{steadyTime_, frames, nullptr, nullptr, &output, 0, 1, &in, &out};
    // Advanced after the struct has taken the old value, so a block carries the time of its first
    // frame: after a block of 64 at time 0, the next carries 64.
    steadyTime_ += frames;
    return plugin_->process(plugin_, &process);
}

void ClapPlugin::flush(const std::vector<ClapEvent>& events) {
    InputList list{&events};
    const clap::clap_input_events in{&list, inputSize, inputGet};
    outEvents_.clear();
    const clap::clap_output_events out{&outEvents_, outputPush};
    params_->flush(plugin_, &in, &out);
}

// Gives -1 when the plug-in refuses the id, which a caller cannot tell from a parameter that
// stands at -1.
double ClapPlugin::value(clap::clap_id id) {
    double v = -1.0;
    return params_->get_value(plugin_, id, &v) ? v : -1.0;
}

std::string ClapPlugin::valueText(clap::clap_id id, double value) {
    char text[256];
    // The non-zero fill exposes a missing terminator: "ab" written without one comes back as 256
    // characters, and strnlen keeps the read within the buffer.
    std::memset(text, 0x5A, sizeof text);
    if (!params_->value_to_text(plugin_, id, value, text, sizeof text)) return "<none>";
    return std::string(text, strnlen(text, sizeof text));
}

bool ClapPlugin::textValue(clap::clap_id id, const std::string& text, double* value) {
    return params_->text_to_value(plugin_, id, text.c_str(), value);
}

std::vector<uint8_t> ClapPlugin::save(size_t piece) {
    std::vector<uint8_t> bytes;
    Stream s{&bytes, piece, 0};
    const clap::clap_ostream stream{&s, streamWrite};
    // A failed save drops what was already written; the empty result looks the same as a save that
    // wrote nothing.
    if (!state_->save(plugin_, &stream)) return {};
    return bytes;
}

bool ClapPlugin::load(const std::vector<uint8_t>& bytes, size_t piece) {
    // Stream points to a mutable vector because streamWrite shares it, so reading works on a copy
    // of the const bytes.
    std::vector<uint8_t> copy = bytes;
    Stream s{&copy, piece, 0};
    const clap::clap_istream stream{&s, streamRead};
    return state_->load(plugin_, &stream);
}

// One turn of a run loop: descriptors with something to read first, then every registered timer
// once, whatever its period.
void ClapPlugin::runLoopOnce() {
    const auto* timer = static_cast<const clap::clap_plugin_timer_support*>(extension(clap::CLAP_EXT_TIMER_SUPPORT));
    const auto* fd = static_cast<const clap::clap_plugin_posix_fd_support*>(extension(clap::CLAP_EXT_POSIX_FD_SUPPORT));
#ifndef _WIN32
    if (fd != nullptr)
        for (int descriptor : std::vector<int>(record_.fds)) {
            pollfd p{descriptor, POLLIN, 0};
            // A timeout of 0 makes poll return at once, so idle descriptors do not hold up the
            // turn.
            if (poll(&p, 1, 0) > 0) fd->on_fd(plugin_, descriptor, clap::CLAP_POSIX_FD_READ);
        }
#else
    (void)fd;
#endif
    if (timer != nullptr)
        for (clap::clap_id id : std::vector<clap::clap_id>(record_.timers)) timer->on_timer(plugin_, id);
}

}  // namespace fennomar::host
