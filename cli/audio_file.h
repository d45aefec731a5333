// Audio output through libsndfile: WAV (16- or 24-bit PCM, 32-bit float) and FLAC (16- or
// 24-bit), written to a temporary file beside the target and renamed over it at the end, so
// that a failed run leaves no partial file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;  // libsndfile's SNDFILE

namespace fennomar::audio {

struct Format {
    std::string name;  // one of formatNames()
    int sndfileFormat = 0;
};

// The names --format accepts: wav16, wav24, wav32f, flac16, flac24.
std::string formatNames();

// The format named by option, or, when option is empty, the one that the path's extension
// (.wav: 24-bit PCM, .flac: 24-bit) stands for.
bool chooseFormat(const std::string& path, const std::string& option, Format& format, std::string& error);

// A file created beside target under a hidden temporary name; removed again unless commit()
// renamed it to target.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file; answers its descriptor, or -1 with error set.
    int create(const std::string& target, std::string& error);
    bool commit(std::string& error);
    void discard();

private:
    std::string target_;
    std::string path_;
};

class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    bool open(const std::string& target, const Format& format, int sampleRate, int channels, std::string& error);
    // frames of interleaved samples
    bool write(const float* samples, int64_t frames, std::string& error);
    // Closes the file and renames it to the target.
    bool commit(std::string& error);

private:
    TemporaryFile file_;
    sf_private_tag* sndfile_ = nullptr;
};

// Writes bytes to path through a temporary file beside it.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace fennomar::audio
