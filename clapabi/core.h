// The CLAP 1.2 binary interface: version, entry point, plug-in factory and descriptor, the
// plug-in and host records, processing, audio buffers and byte streams. Declared from the
// interface's published layout (x86-64 Linux and Windows lay them out alike).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Every function pointer in these records carries this macro, so both sides of the interface agree
// on the calling convention. 64-bit Windows has a single default convention, where compilers
// accept the keyword and ignore it.
#define CLAP_ABI __cdecl
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_ABI
// Keeps a marked symbol in the dynamic symbol table even when the module is built with hidden
// visibility by default.
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

namespace clap {

using clap_id = uint32_t;
// The largest 32-bit value is reserved for "no id", so usable ids end at UINT32_MAX - 1.
constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// Part of the binary layout, not just a limit: in clap_param_info the name starts at byte 16, so
// the module path must start at 16 + 256 = 272.
constexpr int CLAP_NAME_SIZE = 256;   // name buffers, terminator included
constexpr int CLAP_PATH_SIZE = 1024;  // module paths

// Three 32-bit words take 12 bytes with alignment 4. A pointer after this record therefore starts
// at byte 16, behind four bytes of padding.
struct clap_version {
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

constexpr uint32_t CLAP_VERSION_MAJOR = 1;
constexpr uint32_t CLAP_VERSION_MINOR = 2;
constexpr uint32_t CLAP_VERSION_REVISION = 10;
// Only the major number takes part in clap_version_is_compatible; minor and revision do not affect
// its answer.
constexpr clap_version CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};

// Any 1.x works with any 1.y.
constexpr bool clap_version_is_compatible(const clap_version& v) { return v.major >= 1; }

// The member has the same name as its type, so the type is written with its namespace;
// unqualified, the name would change meaning inside the record. The functions lie at 16, 24 and
// 32.
struct clap_plugin_entry {
    clap::clap_version clap_version;
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)(void);
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};

// Compare ids such as this by their characters, not by address: host and plug-in are separate
// modules, each with its own copy of the text.
constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

// After the padded version come nine pointers, from id at 16 to features at 80, 88 bytes in all.
// The features array has no count, so a reader must stop at its null entry.
struct clap_plugin_descriptor {
    clap::clap_version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // ends with a null pointer
};

// The host's functions take this record as their first argument, and host_data is the host's own
// pointer for finding its object again. Extensions are looked up by id through get_extension.
struct clap_host {
    clap::clap_version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const clap_host* host);
    void(CLAP_ABI* request_process)(const clap_host* host);
    void(CLAP_ABI* request_callback)(const clap_host* host);
};

struct clap_event_header;
struct clap_event_transport;

// The list is read through its functions: size gives the count, and get takes an index below it.
// The result points to the common header, whose space and type decide which full record it may be
// cast to.
struct clap_input_events {
    void* ctx;
    uint32_t(CLAP_ABI* size)(const clap_input_events* list);
    const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, uint32_t index);
};

struct clap_output_events {
    void* ctx;
    bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};

// data32 and data64 are arrays of channel pointers, with channel_count entries. Bit n of
// constant_mask stands for channel n, so a mask of 3 marks channels 0 and 1 as holding one
// constant value each.
struct clap_audio_buffer {
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    uint64_t constant_mask;
};

using clap_process_status = int32_t;
// The fixed underlying type keeps the enumerators as wide as the int32_t that process returns
// across the interface.
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// One block of work: both event lists and all buffers refer to the same frames_count frames. That
// count ends at byte 12, so four bytes of padding put transport at 16.
struct clap_process {
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// A host calls init once before other use, then activate, start_processing, any number of process
// calls, stop_processing and deactivate, with destroy last. Each function gets this record back,
// and plugin_data leads from it to the plug-in's own object.
struct clap_plugin {
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    bool(CLAP_ABI* init)(const clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const clap_plugin* plugin);
    bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                             uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
    void(CLAP_ABI* reset)(const clap_plugin* plugin);
    clap_process_status(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
    const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
    // Answers the host's request_callback: work that must not run on the audio thread can be put
    // off to here.
    void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};

// Descriptors are listed by index, but a plug-in is created by the id text found in its
// descriptor.
struct clap_plugin_factory {
    uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
    const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                                const char* plugin_id);
};

// Byte streams of the state: either call may move fewer bytes than asked; -1 is an error, a
// read of 0 the end.
struct clap_istream {
    void* ctx;
    // The size is unsigned but the result is signed, to leave room for the error value. A caller
    // has to loop: if 100 bytes are asked for and 60 come, the next call asks for 40 at buffer +
    // 60.
    int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream {
    void* ctx;
    int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

// These checks turn a reordered, added or retyped field into a compile error; otherwise host and
// plug-in would read different bytes under the same name.
static_assert(sizeof(clap_version) == 12 && alignof(clap_version) == 4);
static_assert(sizeof(clap_plugin_entry) == 40 && offsetof(clap_plugin_entry, init) == 16 &&
              offsetof(clap_plugin_entry, get_factory) == 32);
static_assert(sizeof(clap_plugin_factory) == 24);
static_assert(sizeof(clap_plugin_descriptor) == 88 && offsetof(clap_plugin_descriptor, id) == 16 &&
              offsetof(clap_plugin_descriptor, version) == 64 && offsetof(clap_plugin_descriptor, features) == 80);
// process is the eighth function after the 16 bytes of desc and plugin_data: 16 + 7 * 8 = 72.
static_assert(sizeof(clap_plugin) == 96 && offsetof(clap_plugin, init) == 16 && offsetof(clap_plugin, process) == 72 &&
              offsetof(clap_plugin, on_main_thread) == 88);
static_assert(sizeof(clap_host) == 88 && offsetof(clap_host, host_data) == 16 &&
              offsetof(clap_host, get_extension) == 56 && offsetof(clap_host, request_callback) == 80);
static_assert(sizeof(clap_process) == 64 && offsetof(clap_process, transport) == 16 &&
              offsetof(clap_process, audio_inputs_count) == 40 && offsetof(clap_process, in_events) == 48 &&
              offsetof(clap_process, out_events) == 56);
static_assert(sizeof(clap_audio_buffer) == 32 && offsetof(clap_audio_buffer, channel_count) == 16 &&
              offsetof(clap_audio_buffer, constant_mask) == 24);
static_assert(sizeof(clap_input_events) == 24 && sizeof(clap_output_events) == 16);
static_assert(sizeof(clap_istream) == 16 && sizeof(clap_ostream) == 16);

}  // namespace clap
