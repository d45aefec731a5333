// The smaller extensions: latency, tail, render, log and thread-check.
#pragma once

#include <cstdint>

#include "clapabi/core.h"

namespace clap {

// Ids for get_extension. Latency, tail and render have tables on the plug-in's side; log and
// thread-check are offered by the host alone.
constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
constexpr const char* CLAP_EXT_TAIL = "clap.tail";
constexpr const char* CLAP_EXT_RENDER = "clap.render";
constexpr const char* CLAP_EXT_LOG = "clap.log";
constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";

struct clap_plugin_latency {
    uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // frames
};

struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host* host);
};

// A plug-in answers at its current rate: tailGet's ten seconds are 480000 frames at 48000 Hz. The
// count changes with the rate, so it should not be kept across activations.
struct clap_plugin_tail {
    uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // frames; INT32_MAX or more: infinite
};

struct clap_host_tail {
    void(CLAP_ABI* changed)(const clap_host* host);
};

using clap_plugin_render_mode = int32_t;
// renderSet accepts exactly these two values and answers false for others.
enum : clap_plugin_render_mode {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render {
    bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool(CLAP_ABI* set)(const clap_plugin* plugin, clap_plugin_render_mode mode);
};

using clap_log_severity = int32_t;
// Ordered by severity up to fatal; the last two tell instead which side broke the interface's
// rules.
enum : clap_log_severity {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log {
    void(CLAP_ABI* log)(const clap_host* host, clap_log_severity severity, const char* msg);
};

// Lets a plug-in check the thread rules at run time; both functions ask about the calling thread.
struct clap_host_thread_check {
    bool(CLAP_ABI* is_main_thread)(const clap_host* host);
    bool(CLAP_ABI* is_audio_thread)(const clap_host* host);
};

static_assert(sizeof(clap_plugin_latency) == 8 && sizeof(clap_plugin_tail) == 8);
static_assert(sizeof(clap_plugin_render) == 16 && sizeof(clap_host_log) == 8);
static_assert(sizeof(clap_host_thread_check) == 16);

}  // namespace clap
