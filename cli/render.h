// Plays a song into a VST 2.4 instrument block by block, as a host does, and hands the
// stereo output to a sink.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/midi_file.h"
#include "host/vst_host.h"

namespace fennomar::render {

struct Settings {
    int sampleRate = 44100;    // Hz
    int blockSize = 512;       // frames per processReplacing call
    double tailSeconds = 2.0;  // rendered after the song's last event
};

struct Result {
    int64_t frames = 0;
    std::array<float, 2> peak{};  // largest magnitude per channel
    std::array<double, 2> rms{};  // over the whole render
    double wallSeconds = 0;       // the whole render loop, sink included
    double pluginSeconds = 0;     // inside processReplacing
    double sinkSeconds = 0;       // inside the sink (encoding and writing the file)
    bool interrupted = false;
};

// Receives frames of interleaved stereo samples; answers false (with error set) to stop.
using Sink = std::function<bool(const float* samples, int frames, std::string& error)>;
// Told the frames rendered so far and the total after every block.
using Progress = std::function<void(int64_t done, int64_t total)>;

// Total frames of a render: the song's end plus the tail.
int64_t totalFrames(const midi::Song& song, const Settings& settings);

// The plug-in must have been opened, set to the rate and block size and resumed. Messages at
// frame f are delivered with the block that contains f, at offset f - block start. A plug-in
// with one output is written to both channels; outputs beyond two are dropped. stop, when
// given, is polled between blocks.
bool renderSong(host::Plugin& plugin, const midi::Song& song, const Settings& settings, const Sink& sink,
                const Progress& progress, const std::atomic<bool>* stop, Result& result, std::string& error);

// 20 log10(value), or -inf for 0.
double decibels(double value);

}  // namespace fennomar::render
