// fennomar-render: plays a Standard MIDI File, or a built-in demo phrase, through a VST 2.4
// instrument (by default the Fennomar plug-in built beside this command) and writes the
// stereo output to a WAV or FLAC file.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/audio_file.h"
#include "cli/demo_phrase.h"
#include "cli/midi_file.h"
#include "cli/plugin_setup.h"
#include "cli/preset_file.h"
#include "cli/render.h"
#include "host/text_files.h"
#include "host/vst_host.h"

namespace {

// Passed to readWholeFile as the size limit for --preset: 64 << 20 is 67108864 bytes, or 64 MiB.
constexpr size_t kMaxPresetBytes = 64u << 20;
// Set by the signal handler and handed by address to renderSong. It is atomic because a signal can
// arrive at any moment and on any thread.
std::atomic<bool> stopRequested{false};

// Does nothing but store the flag: stdio and memory allocation are not allowed inside a signal
// handler, so the message and the clean-up are left to run().
void onSignal(int) { stopRequested.store(true); }

// An empty string means that the option was not given; run() tests for that instead of keeping
// separate flags.
struct Options {
    std::string midiPath;
    bool demo = false;
    std::string output;
    std::string format;
    std::string pluginPath;
    std::string program;
    fennomar::render::Settings settings;
    std::vector<std::string> params;
    std::string preset;
    std::string savePreset;
    bool info = false;
    bool quiet = false;
    bool timing = false;
};

// The one line a failure prints; the exit status that goes with it.
int fail(const std::string& subject, const std::string& problem) {
    std::fprintf(stderr, "fennomar-render: %s: %s\n", subject.c_str(), problem.c_str());
    return 1;
}

// A command line that asks for nothing sensible; the status of argument errors.
int usage(const std::string& problem) {
    std::fprintf(stderr, "fennomar-render: %s (see --help)\n", problem.c_str());
    return 2;
}

// Only the tail of text goes through lower(), so end must already be in lower case. The size test
// comes first because the subtraction would wrap for a text shorter than end.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && fennomar::host::lower(text.substr(text.size() - end.size())) == end;
}

// A parsed --param. The name stays text until the plug-in is loaded, since only then can
// findParameter turn it into an index.
struct ParamSetting {
    std::string name;
    float value;
};

// Splits at the last '=', so a name may itself contain one: "A=B=0.5" sets "A=B" to 0.5. The
// setting is written only on success.
bool parseParam(const std::string& text, ParamSetting& setting) {
    const size_t equals = text.find_last_of('=');
    // An empty name or value is refused here; strtod would otherwise read an empty value as 0 and
    // the range test would let it through.
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
    const std::string number = text.substr(equals + 1);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // A character left after the number, as in "0.5x", is an error. The range is written as a
    // negated test so that NaN, which fails every comparison, is refused too.
    if (end == nullptr || *end != 0 || !(value >= 0.0 && value <= 1.0)) return false;
    setting = {text.substr(0, equals), static_cast<float>(value)};
    return true;
}

// Gives one decimal, so -3.04 becomes "-3.0"; an infinite level is spelled out here rather than
// left to printf.
std::string dbText(double value) {
    const double db = fennomar::render::decibels(value);
    if (std::isinf(db)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

// A progress bar on standard error, redrawn when the shown percentage changes.
class ProgressBar {
public:
    ProgressBar(bool enabled, int sampleRate) : enabled_(enabled), rate_(sampleRate) {}
    // The percentage is cut, not rounded, so 100 appears only once done reaches total. One third
    // done gives 33%, and 33 * 30 / 100 fills 9 of the 30 cells. A total of zero returns early,
    // before the division.
    void update(int64_t done, int64_t total) {
        if (!enabled_ || total <= 0) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == shown_) return;
        shown_ = percent;
        constexpr int kWidth = 30;
        std::string bar(kWidth, '.');
        for (int i = 0; i < percent * kWidth / 100; ++i) bar[size_t(i)] = '#';
        // The carriage return without a newline makes each redraw overwrite the one before it.
        std::fprintf(stderr, "\r[%s] %3d%% %.1f / %.1f s", bar.c_str(), percent, double(done) / rate_,
                     double(total) / rate_);
        std::fflush(stderr);
    }
    // Wipes the bar's line so that the next message starts on an empty one. Nothing is sent if no
    // bar was drawn, which shown_ marks with -1.
    void finish() {
        if (enabled_ && shown_ >= 0) std::fputs("\r\033[K", stderr);
        shown_ = -1;
    }

private:
    bool enabled_;
    int rate_;
    int shown_ = -1;
};

// Runs the whole job in a fixed order: check arguments, read input files, load the plug-in, set
// its state, render, then save the preset. Returns 0 on success, 1 for a failure, 2 for a request
// that makes no sense and 130 after an interruption.
int run(const Options& options) {
    const bool rendering = options.demo || !options.midiPath.empty();
    if (!options.info && !rendering && options.savePreset.empty())
        return usage("nothing to do: give a MIDI file or --demo with -o FILE, --save-preset FILE or --info");
    if (rendering && options.output.empty()) return usage("no output file: give -o FILE");
    // An output name with nothing to play is refused rather than silently ignored, even beside
    // --info or --save-preset.
    if (!rendering && !options.output.empty())
        return fail(options.output, "nothing to render: give a MIDI file or --demo");

    // Everything that can be checked without the plug-in is checked first.
    fennomar::audio::Format format;
    std::string error;
    if (rendering && !fennomar::audio::chooseFormat(options.output, options.format, format, error))
        return fail(options.output, error);
    // The file's ending alone decides what is saved: .fxb captures the bank, .fxp one program, and
    // other endings stop the run before any rendering is spent on it.
    bool saveBank = false;
    if (!options.savePreset.empty()) {
        if (endsWith(options.savePreset, ".fxb"))
            saveBank = true;
        else if (!endsWith(options.savePreset, ".fxp"))
            return fail(options.savePreset, "a preset file is named .fxp (one program) or .fxb (a bank)");
    }
    std::vector<ParamSetting> params;
    for (const std::string& text : options.params) {
        ParamSetting setting;
        if (!parseParam(text, setting)) return fail("--param " + text, "expected NAME=VALUE with a value from 0 to 1");
        params.push_back(setting);
    }
    fennomar::midi::Song song;
    if (!options.midiPath.empty() && !fennomar::midi::readMidiFile(options.midiPath, song, error))
        return fail(options.midiPath, error);
    fennomar::preset::PresetFile presetFile;
    if (!options.preset.empty()) {
        std::vector<uint8_t> bytes;
        if (!fennomar::host::readWholeFile(options.preset, kMaxPresetBytes, bytes, error) ||
            !fennomar::preset::decode(bytes.data(), bytes.size(), presetFile, error))
            return fail(options.preset, error);
    }

    const std::string pluginPath =
        options.pluginPath.empty() ? fennomar::setup::defaultPluginPath() : options.pluginPath;
    auto plugin = fennomar::host::Plugin::load(pluginPath, error);
    if (!plugin) {
        // The loader's reason may begin with the path itself.
        if (error.rfind(pluginPath + ": ", 0) == 0) error.erase(0, pluginPath.size() + 2);
        return fail(pluginPath, "cannot load as a VST 2 plug-in: " + error);
    }
    if (options.info) {
        std::fputs(fennomar::host::describePlugin(*plugin).c_str(), stdout);
        // With --info alone the run ends here, before checkInstrument and effOpen, so a plug-in
        // that the instrument check would refuse can still be described.
        if (!rendering && options.savePreset.empty()) return 0;
    }
    if (!fennomar::setup::checkInstrument(*plugin, error)) return fail(pluginPath, error);

    // As a host does: open, choose the program and load state, then set the rate (which makes
    // the plug-in apply its current program in full), the block size, and resume.
    plugin->dispatch(vst::effOpen);
    // Stays -1 when no --program was given, which the two setProgram calls below test for.
    int32_t program = -1;
    if (!options.program.empty() && !fennomar::setup::findProgram(*plugin, options.program, program, error))
        return fail(pluginPath, error);
    // The kind of preset decides the order. With --program 3, a .fxp is applied after
    // setProgram(3), with that program already current; a .fxb is applied first and setProgram(3)
    // follows, so that the explicit choice comes after whatever the bank selects. Only one of the
    // two setProgram calls can run.
    const bool bankPreset = !options.preset.empty() && fennomar::preset::isBank(presetFile.kind);
    if (program >= 0 && !bankPreset) plugin->setProgram(program);
    if (!options.preset.empty() && !fennomar::setup::applyPreset(*plugin, presetFile, error))
        return fail(options.preset, error);
    if (program >= 0 && bankPreset) plugin->setProgram(program);
    plugin->setSampleRate(static_cast<float>(options.settings.sampleRate));
    plugin->setBlockSize(options.settings.blockSize);
    plugin->resume();
    // Parameters come after the program and preset so that neither overwrites them. They are
    // applied in command-line order, so the later of two settings for one parameter is the last
    // one sent.
    for (const ParamSetting& setting : params) {
        int32_t index = 0;
        if (!fennomar::setup::findParameter(*plugin, setting.name, index, error)) return fail(pluginPath, error);
        plugin->setParameter(index, setting.value);
    }

    if (rendering) {
        // The demo can be chosen only now, because it depends on the name of the program that
        // --program and --preset have left current.
        if (options.demo) song = fennomar::demo::phrase(fennomar::demo::styleFor(plugin->programName()));
        // Every return before commit() destroys the writer, whose temporary file is then removed,
        // so the target is left untouched by a failed or interrupted run.
        fennomar::audio::AudioWriter writer;
        if (!writer.open(options.output, format, options.settings.sampleRate, 2, error))
            return fail(options.output, error);
        // The bar is drawn only on a terminal; in a redirected log the carriage returns and escape
        // codes would be clutter.
        ProgressBar bar(!options.quiet && isatty(STDERR_FILENO) != 0, options.settings.sampleRate);
        fennomar::render::Result result;
        // Both callbacks hold references to locals, so the writer and the bar must outlive this
        // call. The sink's frames are stereo pairs, matching the 2 channels the writer was opened
        // with.
        const bool done = fennomar::render::renderSong(
            *plugin, song, options.settings,
            [&writer](const float* samples, int frames, std::string& why) {
                return writer.write(samples, frames, why);
            },
            [&bar](int64_t frames, int64_t total) { bar.update(frames, total); }, &stopRequested, result, error);
        bar.finish();
        if (!done) return fail(options.output, error);
        // An interruption is not reported as a failure: done is true and this flag tells the
        // difference, so it must be tested before the commit. The status 130 is the shell's 128 +
        // 2 for SIGINT, used here for SIGTERM as well.
        if (result.interrupted) {
            std::fprintf(stderr, "fennomar-render: %s: interrupted, nothing written\n", options.output.c_str());
            return 130;
        }
        // Committed before the summary, so that the summary is printed only once the file is in
        // place under its final name.
        if (!writer.commit(error)) return fail(options.output, error);
        if (!options.quiet) {
            // Frames over rate: 96000 frames at 48000 Hz are 2.00 s, and if they took 0.5 s of
            // wall time the line reports 4.0x real time.
            const double seconds = double(result.frames) / options.settings.sampleRate;
            std::printf("%s: %.2f s at %d Hz, peak %s / %s dBFS, RMS %s / %s dBFS, %.1fx real time\n",
                        options.output.c_str(), seconds, options.settings.sampleRate, dbText(result.peak[0]).c_str(),
                        dbText(result.peak[1]).c_str(), dbText(result.rms[0]).c_str(), dbText(result.rms[1]).c_str(),
                        result.wallSeconds > 0 ? seconds / result.wallSeconds : 0.0);
        }
        if (options.timing) {
            // The share of wall time not spent in the plug-in: 1.5 s of 2.0 s inside gives 0.25,
            // printed as 25.00%. A wall time of zero would divide by zero and is shown as 0.
            const double outside = result.wallSeconds > 0 ? 1.0 - result.pluginSeconds / result.wallSeconds : 0.0;
            std::printf(
                "timing: render %.4f s, in processReplacing %.4f s, outside %.2f%%; the file written on its own thread "
                "in %.4f s\n",
                result.wallSeconds, result.pluginSeconds, 100.0 * outside, result.sinkSeconds);
        }
    }
    // Pairs with the resume() above and is reached with or without rendering.
    plugin->suspend();

    // Captured last, after --program, --preset, --param and the playing have all acted on the
    // plug-in. A failed or interrupted rendering returns earlier and saves no preset.
    if (!options.savePreset.empty()) {
        const std::vector<uint8_t> bytes = fennomar::preset::encode(fennomar::setup::capturePreset(*plugin, saveBank));
        if (!fennomar::audio::writeWholeFile(options.savePreset, bytes, error)) return fail(options.savePreset, error);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

// Parses the command line into Options, installs the signal handlers and turns the outcome of
// run() into the exit status.
int main(int argc, char** argv) {
    Options options;
    CLI::App app{
        "Renders a Standard MIDI File, or the built-in demo, through a VST 2.4 instrument into a WAV or FLAC file.",
        "fennomar-render"};
    // The option is kept so that --demo can exclude it: the two sources of notes cannot be given
    // together.
    auto* midiOption = app.add_option("midi", options.midiPath, "Standard MIDI File (format 0 or 1) to play");
    app.add_flag("--demo", options.demo, "play the built-in demo phrase that suits the program")->excludes(midiOption);
    app.add_option("-o,--output", options.output, "audio file to write (.wav or .flac)");
    app.add_option("--format", options.format,
                   "output format: " + fennomar::audio::formatNames() + " (default from the extension)");
    app.add_option("--plugin", options.pluginPath,
                   "VST 2.4 instrument to load (default: the Fennomar.so built beside this command)");
    app.add_option("--program", options.program, "program number (from 0) or name");
    // The default shown in the help is whatever Settings holds at this point. The range also keeps
    // the rate above zero, which run() and the progress bar divide by.
    app.add_option("--rate", options.settings.sampleRate, "sample rate in Hz")
        ->check(CLI::Range(8000, 384000))
        ->capture_default_str();
    app.add_option("--block", options.settings.blockSize, "host block size in frames")
        ->check(CLI::Range(1, 65536))
        ->capture_default_str();
    app.add_option("--tail", options.settings.tailSeconds, "seconds rendered after the last event")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    // An option stored in a vector would otherwise take the arguments after it too, so "--param
    // Gain=0.5 song.mid" would swallow the MIDI file.
    app.add_option("--param", options.params,
                   "NAME=VALUE: set a parameter (normalised 0..1) before playing; repeatable")
        ->allow_extra_args(false);
    app.add_option("--preset", options.preset, ".fxp or .fxb file to load before playing");
    app.add_option("--save-preset", options.savePreset, ".fxp (current program) or .fxb (bank) to write afterwards");
    app.add_flag("--info", options.info, "print what a host sees of the plug-in");
    app.add_flag("-q,--quiet", options.quiet, "no progress bar and no summary line");
    app.add_flag("--timing", options.timing, "also print the time spent inside and outside processReplacing");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "fennomar-render: %s (see --help)\n", e.what());
        return 2;
    }
    // From here on Ctrl-C no longer ends the process by itself; it only raises the flag that
    // renderSong is given.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Catching here guarantees that the stack is unwound, so an exception during rendering still
    // destroys the writer and its temporary file.
    try {
        return run(options);
    } catch (const std::exception& e) {
        return fail("error", e.what());
    }
}
