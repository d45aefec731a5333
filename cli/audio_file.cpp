/*
 * Picks an output format and writes audio or raw bytes so that the target path changes only once
 * everything is written. Data goes to a temporary file beside the target, and a commit renames it
 * into place; when a step fails before that, an existing target stays as it was. An audio writer
 * needs open, then write, then commit. Destroying it without a commit closes the sound file first
 * and then removes the temporary file.
 */
#include "cli/audio_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/text_files.h"

namespace fennomar::audio {

namespace {

const struct {
    const char* name;
    int sndfileFormat;
} kFormats[] = {
    {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"wav32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT},   {"flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
};

// A dot counts only after the last slash: "out.d/take" gives an empty string, while
// "out.d/take.wav" gives ".wav".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return host::lower(path.substr(dot));
}

}  // namespace

std::string formatNames() {
    std::string names;
    for (const auto& entry : kFormats) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

// A non-empty option wins over the file name, so "take.wav" with "flac16" selects FLAC. On failure
// format keeps its old value and error is set.
bool chooseFormat(const std::string& path, const std::string& option, Format& format, std::string& error) {
    std::string name = host::lower(option);
    if (name.empty()) {
        const std::string extension = extensionOf(path);
        if (extension == ".wav")
            name = "wav24";
        else if (extension == ".flac")
            name = "flac24";
        else {
            error = "cannot tell the audio format from the name (use .wav or .flac, or --format " + formatNames() + ")";
            return false;
        }
    }
    for (const auto& entry : kFormats)
        if (name == entry.name) {
            format = {entry.name, entry.sndfileFormat};
            return true;
        }
    error = "unknown audio format '" + option + "' (known: " + formatNames() + ")";
    return false;
}

TemporaryFile::~TemporaryFile() { discard(); }

// On success the caller owns the returned descriptor and must close it; this object keeps only the
// paths. Any earlier temporary file is removed first, so one object tracks one at a time. A target
// that does not exist yet is accepted.
int TemporaryFile::create(const std::string& target, std::string& error) {
    discard();
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        // Renaming over a folder, device or pipe would fail at the end or replace it.
        error = S_ISDIR(info.st_mode) ? "cannot write: is a directory" : "cannot write: not a regular file";
        return -1;
    }
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The file sits in the target's own folder because rename cannot cross file systems:
    // "out/a.wav" gives "out/.a.wav.XXXXXX". mkstemp overwrites the X's in place, hence the
    // writable, null-terminated copy.
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return -1;
    }
    // mkstemp makes the file private; give it the permissions a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    target_ = target;
    path_ = name.data();
    return fd;
}

bool TemporaryFile::commit(std::string& error) {
    if (path_.empty()) return false;
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        error = std::string("cannot write: ") + std::strerror(errno);
        discard();
        return false;
    }
    // An empty path_ means nothing is pending, so the destructor has nothing left to unlink.
    path_.clear();
    return true;
}

void TemporaryFile::discard() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
}

AudioWriter::~AudioWriter() {
    if (sndfile_ != nullptr) sf_close(sndfile_);
}

bool AudioWriter::open(const std::string& target, const Format& format, int sampleRate, int channels,
                       std::string& error) {
    const int fd = file_.create(target, error);
    if (fd < 0) return false;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format.sndfileFormat;
    // SF_TRUE hands the descriptor to libsndfile, so sf_close also closes it.
    sndfile_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (sndfile_ == nullptr) {
        error = std::string("cannot write: ") + sf_strerror(nullptr);
        file_.discard();
        return false;
    }
    // No PEAK chunk (it carries a time stamp, and the same render should give the same bytes);
    // PCM output clips instead of wrapping.
    sf_command(sndfile_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if ((format.sndfileFormat & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT)
        sf_command(sndfile_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

// Counts are in frames, with channels interleaved: 512 stereo frames read 1024 floats.
bool AudioWriter::write(const float* samples, int64_t frames, std::string& error) {
    if (sf_writef_float(sndfile_, samples, frames) != frames) {
        error = std::string("cannot write: ") + sf_strerror(sndfile_);
        return false;
    }
    return true;
}

bool AudioWriter::commit(std::string& error) {
    // Closing comes before the rename because it completes the header and flushes the data. The
    // handle is cleared so that the destructor does not close it again, and the error text comes
    // from the status, as the handle is gone.
    const int status = sf_close(sndfile_);
    sndfile_ = nullptr;
    if (status != 0) {
        error = std::string("cannot write: ") + sf_error_number(status);
        file_.discard();
        return false;
    }
    return file_.commit(error);
}

// The early returns leave the clean-up to the destructor of file, which removes the temporary
// file.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    TemporaryFile file;
    const int fd = file.create(path, error);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data: if 4096 of 10000 bytes go out, the next call
        // starts at offset 4096 with 5904 left.
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            error = std::string("cannot write: ") + std::strerror(errno);
            close(fd);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    // Some file systems report a failed write only at close, so this result decides whether the
    // target is replaced.
    if (close(fd) != 0) {
        error = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    return file.commit(error);
}

}  // namespace fennomar::audio
