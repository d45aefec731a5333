// fennomar-render run as a separate process: event timing of MIDI files written by mido, the
// same output at any host block size, presets, the summary line, and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace {

using namespace clitest;

// Runs the renderer as a child process through render(), which hands back its exit status and the
// text of both output streams, and judges it by those and by the files it leaves. Each test works
// in its own scratchFolder() call's folder and reads results back either as decoded audio, for
// timing and level, or as raw bytes, where two renders must be identical. The refusal test at the
// end writes broken inputs itself, while the timing and block tests read MIDI files from kMidi.
// Checks that need sound allow for a plug-in that renders silence.
const fs::path kMidi = FENNOMAR_CLI_MIDI_FOLDER;

// Compares onsets within one sample rate: the first sounding frame of the reference file is
// subtracted from that of every other file, so the plug-in's own attack delay cancels out. A note
// due at 1.5 s must then sound 72000 frames after the reference at 48000 Hz.
TEST(RenderCommand, NotesStartAtTheFrameOfTheirTimeUnderTempoChanges) {
    const fs::path folder = scratchFolder();
    struct Case {
        std::string file;
        double seconds;  // as mido computes it
    };
    std::vector<Case> cases;
    std::ifstream timing(kMidi / "timing.txt");
    // Each entry is a file name and a time separated by white space, so a name with a space would
    // end the loop early. A missing timing.txt leaves the list empty, which the size check below
    // catches.
    for (Case c; timing >> c.file >> c.seconds;) cases.push_back(c);
    ASSERT_GE(cases.size(), 4u);
    // Every onset is measured against entry 0, so the reference has to come first in the list.
    ASSERT_EQ(cases[0].file, "reference.mid");

    for (int rate : {44100, 48000}) {
        std::vector<int64_t> onsets;
        for (const Case& c : cases) {
            // The rate is part of the name, as in reference.mid44100.wav, so the second pass does
            // not overwrite the first.
            const fs::path out = folder / (c.file + std::to_string(rate) + ".wav");
            const RunResult run = render({(kMidi / c.file).string(), "-o", out.string(), "--format", "wav32f", "--rate",
                                          std::to_string(rate), "--tail", "0.2", "--quiet"},
                                         folder);
            // Stopping here rather than carrying on keeps onsets[i] lined up with cases[i].
            ASSERT_EQ(run.status, 0) << run.err;
            const Audio audio = readAudio(out);
            EXPECT_EQ(audio.rate, rate);
            onsets.push_back(firstSoundingFrame(audio));
        }
        // The note of the reference file is at time 0; how soon it sounds is the plug-in's.
        if (onsets[0] < 0) GTEST_SKIP() << "the plug-in renders silence";
        for (size_t i = 1; i < cases.size(); ++i) {
            const double expected = cases[i].seconds * rate;
            // Half a frame either way means the event must land on the frame nearest to its exact
            // time; one frame late already fails for a time that falls on a whole frame.
            EXPECT_LE(std::fabs(double(onsets[i] - onsets[0]) - expected), 0.5)
                << cases[i].file << " at " << rate << " Hz: sounds at frame " << onsets[i] - onsets[0] << ", expected "
                << expected;
        }
    }
}

// Covers both sources of notes, a MIDI file and the built-in demo. A block of 4096 frames spans 64
// blocks of 64, so an event rounded to a block boundary would move and change the bytes.
TEST(RenderCommand, OutputDoesNotDependOnTheHostBlockSize) {
    const fs::path folder = scratchFolder();
    for (const std::vector<std::string>& input : {std::vector<std::string>{(kMidi / "busy.mid").string()},
                                                  std::vector<std::string>{"--demo", "--program", "E.Piano 1"}}) {
        std::vector<Bytes> files;
        for (const char* block : {"64", "4096"}) {
            const fs::path out = folder / (std::string("block") + block + ".wav");
            std::vector<std::string> args = input;
            args.insert(args.end(), {"-o", out.string(), "--format", "wav32f", "--block", block, "--quiet"});
            const RunResult run = render(args, folder);
            ASSERT_EQ(run.status, 0) << run.err;
            // The bytes are kept in memory because the second input writes to the same two file
            // names.
            files.push_back(readBytes(out));
        }
        // Two empty or nearly empty files would also compare equal, so the size is checked first.
        ASSERT_GT(files[0].size(), 1000u);
        EXPECT_TRUE(files[0] == files[1]) << input[0] << ": the renders at blocks of 64 and 4096 frames differ";
    }
}

// Runs without --quiet, unlike the renders above, so that the summary appears, then checks its
// figures against the audio file that was written.
TEST(RenderCommand, PrintsOneSummaryLineAndWritesTheWholeRender) {
    const fs::path folder = scratchFolder();
    const fs::path out = folder / "demo.flac";
    const RunResult run = render({"--demo", "--program", "A.Guitar 2", "-o", out.string(), "--tail", "1.5"}, folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";
    // "<file>: 18.30 s at 44100 Hz, peak L / R dBFS, RMS L / R dBFS, F.Fx real time"
    const std::string prefix = out.string() + ": ";
    // rfind with position 0 looks at the start of the text alone, so this is a starts-with test.
    // The path is cut off before parsing because it could contain spaces.
    ASSERT_EQ(run.out.rfind(prefix, 0), 0u) << run.out;
    double seconds = 0, factor = 0;
    int rate = 0, used = 0;
    char peak[2][16] = {}, rms[2][16] = {};
    // sscanf does not count %n, hence seven fields. If the text stops matching after the last
    // number, used stays 0 and the length check below fails. The width 15 leaves room for the
    // terminator in the 16-byte buffers.
    const int fields = std::sscanf(run.out.c_str() + prefix.size(),
                                   "%lf s at %d Hz, peak %15s / %15s dBFS, RMS %15s / %15s dBFS, %lfx real time\n%n",
                                   &seconds, &rate, peak[0], peak[1], rms[0], rms[1], &factor, &used);
    ASSERT_EQ(fields, 7) << run.out;
    EXPECT_EQ(prefix.size() + size_t(used), run.out.size()) << "one line: " << run.out;
    EXPECT_EQ(rate, 44100);
    EXPECT_GT(factor, 0.0);
    const Audio audio = readAudio(out);
    EXPECT_EQ(audio.channels, 2);
    // The guitar phrase ends at 16.8 s (seven bars at 100 bpm).
    EXPECT_EQ(audio.frames(), std::llround((16.8 + 1.5) * 44100));
    EXPECT_DOUBLE_EQ(seconds, 18.30);
    double largest = 0;
    // Samples of the two channels alternate, so steps of two from index 0 visit the left channel,
    // the one that peak[0] reports.
    for (size_t i = 0; i < audio.samples.size(); i += 2)
        largest = std::max(largest, double(std::fabs(audio.samples[i])));
    // Silence has no finite level in decibels: log10(0) is minus infinity, so the comparison is
    // left out.
    if (largest > 0) {
        // A largest sample of 0.5 is -6.02 dBFS, so a printed -6.0 passes; the tolerance covers
        // rounding to one decimal.
        EXPECT_NEAR(std::stod(peak[0]), 20 * std::log10(largest), 0.06);
    }
    // This has to run before the quiet render below, which adds a second file to the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1) << "temporary files left";

    const RunResult quiet = render({"--demo", "-o", (folder / "q.wav").string(), "--quiet"}, folder);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// Follows program 5 through a single-program file and a bank file, first comparing saved bytes and
// then rendered sound.
TEST(RenderCommand, PresetsSaveAndLoadThroughTheCommand) {
    const fs::path folder = scratchFolder();
    auto run = [&](std::vector<std::string> args) {
        args.push_back("--quiet");
        const RunResult result = render(args, folder);
        // A failed run is recorded but does not stop the test, so the later comparisons still
        // report.
        EXPECT_EQ(result.status, 0) << result.err;
    };
    const std::string program = (folder / "p5.fxp").string();
    const std::string bank = (folder / "bank.fxb").string();
    // Neither a MIDI file nor -o is given: saving a preset is a complete run by itself and must
    // exit with 0.
    run({"--program", "5", "--save-preset", program});
    run({"--program", "5", "--save-preset", bank});
    // Program 5's record loaded into program 0 saves as the same file ...
    run({"--program", "0", "--preset", program, "--save-preset", (folder / "again.fxp").string()});
    EXPECT_EQ(readBytes(folder / "again.fxp"), readBytes(program));
    // ... and sounds like program 5 itself: the preset is applied in full before playing.
    const std::string busy = (kMidi / "busy.mid").string();
    run({busy, "--program", "5", "-o", (folder / "direct.wav").string(), "--format", "wav32f"});
    run({busy, "--program", "0", "--preset", program, "-o", (folder / "preset.wav").string(), "--format", "wav32f"});
    // The bank brings program 5 in its own slot, so it is selected by number, whereas the single
    // preset above went into slot 0.
    run({busy, "--preset", bank, "--program", "5", "-o", (folder / "bank.wav").string(), "--format", "wav32f"});
    EXPECT_TRUE(readBytes(folder / "direct.wav") == readBytes(folder / "preset.wav"));
    EXPECT_TRUE(readBytes(folder / "direct.wav") == readBytes(folder / "bank.wav"));
    // A parameter set by name (the host sees "Modulati") changes the sound.
    run({busy, "--program", "5", "--param", "Modulation=0.9", "--param", "lpf=0.1", "-o",
         (folder / "param.wav").string(), "--format", "wav32f"});
    const Audio direct = readAudio(folder / "direct.wav");
    // With a silent plug-in both files would be identical whatever the parameters, so the
    // difference is demanded only when something sounds.
    if (firstSoundingFrame(direct) >= 0) {
        EXPECT_FALSE(readBytes(folder / "param.wav") == readBytes(folder / "direct.wav"));
    }
}

// Writes a MIDI file from bytes given as text with \x escapes.
fs::path midiFile(const fs::path& folder, const std::string& name, const std::string& bytes) {
    const fs::path path = folder / name;
    // Binary mode keeps a byte such as 0x0A from being translated on some platforms. The unnamed
    // stream closes at the end of the statement, so the file is complete when the path is
    // returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(RenderCommand, RefusesBadInputWithOneLineAndNoOutput) {
    const fs::path folder = scratchFolder();
    // Inputs stay apart from the output folder, so that folder can be required to be empty after
    // each case.
    const fs::path inputs = folder / "inputs";
    fs::create_directories(inputs);
    // The explicit length is needed because the literal contains zero bytes: without it the string
    // would end after "MThd". Four letters and ten bytes make 14.
    const std::string header = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    // A well-formed file for the cases whose fault lies elsewhere, so that the MIDI data cannot be
    // the reason for the refusal.
    const std::string good =
        midiFile(inputs, "good.mid", header + std::string("MTrk\0\0\0\4\0\x90\x3C\x64", 12)).string();
    const std::string foreign = (inputs / "foreign.fxp").string();
    {
        const RunResult saved = render({"--save-preset", foreign, "--quiet"}, folder);
        ASSERT_EQ(saved.status, 0) << saved.err;
        Bytes bytes = readBytes(foreign);
        bytes[16] = 'A';  // fxID
        writeBytes(foreign, bytes);
        // The copy is read back after the fxID change, so cut.fxp is both foreign and short. Its
        // case expects "truncated", which means the length must be reported rather than the
        // foreign ID.
        Bytes cut = readBytes(foreign);
        cut.resize(200);
        writeBytes(inputs / "cut.fxp", cut);
        writeBytes(inputs / "text.fxp", Bytes{'h', 'e', 'l', 'l', 'o'});
    }
    std::ofstream(inputs / "text.so") << "not a library\n";
    const fs::path out = folder / "out" / "song.wav";
    fs::create_directories(out.parent_path());

    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string subject;  // the file the message names
        std::string reason;
    };
    // Writes the file while the table is being built, so every generated MIDI file exists before
    // the first case runs.
    auto midi = [&](const std::string& name, const std::string& bytes) {
        return midiFile(inputs, name, bytes).string();
    };
    const std::string o = out.string();
    // The subject is the file at fault, which for an unknown program or parameter is the plug-in
    // itself. For a value out of range it is the argument as typed.
    const std::vector<Case> cases = {
        {"missing MIDI file", {(inputs / "none.mid").string(), "-o", o}, "none.mid", "No such file"},
        {"MIDI path is a folder", {inputs.string(), "-o", o}, "inputs", "Is a directory"},
        {"bad header", {midi("bad.mid", "MThx" + header.substr(4)), "-o", o}, "bad.mid", "bad header"},
        {"chunk past the end",
         {midi("long.mid", header + std::string("MTrk\0\0\1\0\0\x90", 10)), "-o", o},
         "long.mid",
         "runs past the end"},
        {"running status",
         {midi("rs.mid", header + std::string("MTrk\0\0\0\3\0\x3C\x64", 11)), "-o", o},
         "rs.mid",
         "running status with no status byte"},
        {"truncated track",
         {midi("cut.mid", header + std::string("MTrk\0\0\0\3\0\x90\x3C", 11)), "-o", o},
         "cut.mid",
         "truncated track"},
        {"zero tracks",
         {midi("zero.mid", std::string("MThd\0\0\0\6\0\1\0\0\0\x60", 14)), "-o", o},
         "zero.mid",
         "zero tracks"},
        {"absurd delta",
         {midi("absurd.mid",
               header + std::string("MTrk\0\0\0\x0E\0\xFF\x51\3\xFF\xFF\xFF\xFF\xFF\xFF\x7F\x90\x3C\x64", 22)),
          "-o", o},
         "absurd.mid",
         "absurd delta times"},
        {"output folder missing",
         {good, "-o", (folder / "nowhere" / "x.wav").string()},
         "x.wav",
         "cannot write: No such file or directory"},
        {"output is a folder", {good, "-o", (folder / "out").string(), "--format", "wav16"}, "out", "is a directory"},
        {"unknown output type",
         {good, "-o", (folder / "out" / "x.mp3").string()},
         "x.mp3",
         "cannot tell the audio format"},
        {"plug-in is not a library",
         {good, "-o", o, "--plugin", (inputs / "text.so").string()},
         "text.so",
         "cannot load as a VST 2 plug-in"},
        {"plug-in without entry point",
         {good, "-o", o, "--plugin", FENNOMAR_NO_ENTRY_PATH},
         "no_entry",
         "no VSTPluginMain"},
        {"plug-in is an effect",
         {good, "-o", o, "--plugin", FENNOMAR_EFFECT_PLUGIN_PATH},
         "effect",
         "not an instrument"},
        {"unknown program", {good, "-o", o, "--program", "Banjo 9"}, "Fennomar.so", "no program named 'Banjo 9'"},
        {"program out of range", {good, "-o", o, "--program", "16"}, "Fennomar.so", "no program 16"},
        {"unknown parameter", {good, "-o", o, "--param", "Reverb=0.5"}, "Fennomar.so", "no parameter named 'Reverb'"},
        {"parameter value out of range", {good, "-o", o, "--param", "HPF=1.5"}, "HPF=1.5", "value from 0 to 1"},
        {"preset of another plug-in",
         {good, "-o", o, "--preset", foreign},
         "foreign.fxp",
         "belongs to another plug-in"},
        {"truncated preset", {good, "-o", o, "--preset", (inputs / "cut.fxp").string()}, "cut.fxp", "truncated"},
        {"not a preset", {good, "-o", o, "--preset", (inputs / "text.fxp").string()}, "text.fxp", "not a VST preset"},
        {"preset save name", {good, "-o", o, "--save-preset", (folder / "out" / "p.txt").string()}, "p.txt", ".fxp"},
    };
    for (const Case& c : cases) {
        const RunResult run = render(c.args, folder);
        EXPECT_NE(run.status, 0) << c.name;
        // By shell convention a status of 128 or more stands for death by a signal, so a refusal
        // must end between 1 and 127.
        EXPECT_LT(run.status, 128) << c.name << ": killed by a signal";
        // Exactly one newline: the message must be terminated, and nothing else may be printed on
        // a line of its own. No case passes --quiet.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.subject), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
        // Nothing clears the folder between cases, so a file left by one case also fails those
        // after it; the first name reported is the one to look at.
        EXPECT_TRUE(fs::is_empty(out.parent_path())) << c.name << ": left a file behind";
    }
}

}  // namespace
