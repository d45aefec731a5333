// Runs fennomar-render as a separate process and reads what it wrote.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Gives a test its own empty folder, starts the renderer as a child process with its output sent
// to files in that folder, and hands back texts, bytes or decoded sound for checking.
// scratchFolder has to come before render, because opening the capture files creates files but not
// folders. The child is given this process's environment through environ.
extern char** environ;

namespace clitest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct RunResult {
    // Stays -1 when the process could not be started, a value that neither an exit nor a signal
    // can produce.
    int status = -1;  // exit status; 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error.
inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh, empty folder for one test.
inline fs::path scratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path folder = fs::path(FENNOMAR_CLI_SCRATCH) / (std::string(info->test_suite_name()) + "." + info->name());
    // Clears what an earlier run left, so that a stale file cannot pass for new output.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Runs the renderer with args, standard input from /dev/null and both outputs captured.
inline RunResult render(const std::vector<std::string>& args, const fs::path& folder) {
    const fs::path outPath = folder / "stdout.txt";
    const fs::path errPath = folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{FENNOMAR_RENDER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must stay unchanged until posix_spawn has
    // returned.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, FENNOMAR_RENDER_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // Waits for the child to end, so both capture files are complete before they are read.
        waitpid(pid, &status, 0);
        // An exit with 3 gives 3; a death by signal 11 gives 139.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = readText(outPath);
    result.err = readText(errPath);
    // Both texts are in memory by now; removing the files leaves only the renderer's own output in
    // the folder.
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

struct Audio {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    // Six stereo samples are 3 frames; without channels the answer is 0 instead of a division by
    // zero.
    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

inline Audio readAudio(const fs::path& path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return audio;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<size_t>(info.frames * info.channels));
    // Counts in frames, so the buffer above holds frames times channels samples.
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

// The first frame with a sample other than 0 in any channel, or -1.
inline int64_t firstSoundingFrame(const Audio& audio) {
    // In stereo, a first non-zero sample at index 7 means frame 3.
    for (size_t i = 0; i < audio.samples.size(); ++i)
        if (audio.samples[i] != 0.0f) return static_cast<int64_t>(i) / audio.channels;
    return -1;
}

}  // namespace clitest
