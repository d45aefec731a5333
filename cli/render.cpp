#include "cli/render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace fennomar::render {

namespace {

using Clock = std::chrono::steady_clock;

// Frames handed to the sink at once: fewer, larger writes.
constexpr int kSinkFrames = 16384;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Largest magnitude and sum of squares per channel of interleaved stereo frames. The squares
// are summed in double precision: squaring a quiet float tail in single precision gives
// subnormal numbers, which are slow. Two frames per step give four independent sums.
void accumulateLevels(const float* samples, int frames, std::array<float, 2>& peak, std::array<double, 2>& squares) {
    float lanePeak[4] = {};
    double laneSquares[4] = {};
    const int values = frames * 2;
    int i = 0;
    for (; i + 4 <= values; i += 4)
        for (int k = 0; k < 4; ++k) {
            const float magnitude = std::fabs(samples[i + k]);
            lanePeak[k] = lanePeak[k] < magnitude ? magnitude : lanePeak[k];
            const double value = samples[i + k];
            laneSquares[k] += value * value;
        }
    for (; i < values; ++i) {
        const float magnitude = std::fabs(samples[i]);
        lanePeak[i & 1] = lanePeak[i & 1] < magnitude ? magnitude : lanePeak[i & 1];
        laneSquares[i & 1] += double(samples[i]) * double(samples[i]);
    }
    for (int k = 0; k < 4; ++k) {
        peak[size_t(k & 1)] = peak[size_t(k & 1)] < lanePeak[k] ? lanePeak[k] : peak[size_t(k & 1)];
        squares[size_t(k & 1)] += laneSquares[k];
    }
}

// Runs the sink on a thread of its own, so that measuring the levels, encoding and writing the
// file overlap with rendering: the render thread fills one buffer while the sink thread
// measures and writes the other.
class SinkThread {
public:
    explicit SinkThread(const Sink& sink) : sink_(sink), thread_([this] { run(); }) {}
    ~SinkThread() { stop(); }
    SinkThread(const SinkThread&) = delete;
    SinkThread& operator=(const SinkThread&) = delete;

    // Hands over frames of buffer, after the previous hand-over has been written; buffer comes
    // back as the storage that was written before. False once the sink has failed.
    bool push(std::vector<float>& buffer, int frames) {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !full_ || failed_; });
        if (failed_) return false;
        buffer.swap(writing_);
        frames_ = frames;
        full_ = true;
        ready_.notify_one();
        return true;
    }

    // Waits for the last write; answers the sink's verdict and the levels of all frames written.
    bool finish(std::string& error, Result& result) {
        stop();
        error = error_;
        result.sinkSeconds = seconds_;
        result.peak = peak_;
        for (int c = 0; c < 2; ++c)
            result.rms[size_t(c)] = framesWritten_ > 0 ? std::sqrt(squares_[size_t(c)] / double(framesWritten_)) : 0.0;
        return !failed_;
    }

private:
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return full_ || done_; });
            if (!full_ || failed_) return;
            lock.unlock();
            const Clock::time_point enter = Clock::now();
            std::string error;
            accumulateLevels(writing_.data(), frames_, peak_, squares_);
            framesWritten_ += frames_;
            const bool written = sink_(writing_.data(), frames_, error);
            const double took = secondsBetween(enter, Clock::now());
            lock.lock();
            seconds_ += took;
            if (!written) {
                failed_ = true;
                error_ = error;
            }
            full_ = false;
            idle_.notify_one();
        }
    }

    const Sink& sink_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a buffer waits to be written, or the end has come
    std::condition_variable idle_;   // the buffer has been written
    std::vector<float> writing_;     // owned by the sink thread while full_
    int frames_ = 0;
    bool full_ = false;
    bool done_ = false;
    bool failed_ = false;
    std::string error_;
    double seconds_ = 0;
    int64_t framesWritten_ = 0;  // the levels' counts, owned by the sink thread until it ends
    std::array<float, 2> peak_{};
    std::array<double, 2> squares_{};
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

int64_t totalFrames(const midi::Song& song, const Settings& settings) {
    return midi::frameAt(song.endTime, song.timeDenominator, settings.sampleRate) +
           static_cast<int64_t>(std::llround(settings.tailSeconds * settings.sampleRate));
}

bool renderSong(host::Plugin& plugin, const midi::Song& song, const Settings& settings, const Sink& sink,
                const Progress& progress, const std::atomic<bool>* stop, Result& result, std::string& error) {
    result = Result{};
    const int outputs = std::max(plugin.effect()->numOutputs, 1);
    const int block = settings.blockSize;
    const int64_t total = totalFrames(song, settings);
    host::AudioBuffers buffers(outputs, block);
    const int sinkFrames = std::max(kSinkFrames, block);
    std::vector<float> interleaved(static_cast<size_t>(sinkFrames) * 2);
    int pending = 0;  // frames in interleaved not yet handed to the sink
    std::vector<host::MidiMessage> messages;
    size_t next = 0;
    int64_t nextFrame =
        song.messages.empty() ? -1 : midi::frameAt(song.messages[0].time, song.timeDenominator, settings.sampleRate);
    SinkThread writer(sink);
    auto flush = [&]() {
        const bool written = pending == 0 || writer.push(interleaved, pending);
        interleaved.resize(static_cast<size_t>(sinkFrames) * 2);
        pending = 0;
        return written;
    };

    const Clock::time_point begin = Clock::now();
    for (int64_t start = 0; start < total; start += block) {
        if (stop != nullptr && stop->load()) {
            result.interrupted = true;
            break;
        }
        const int frames = static_cast<int>(std::min<int64_t>(block, total - start));
        messages.clear();
        while (next < song.messages.size() && nextFrame < start + frames) {
            const midi::TimedMessage& m = song.messages[next];
            messages.push_back({static_cast<int32_t>(nextFrame - start), m.status, m.data1, m.data2});
            if (++next < song.messages.size())
                nextFrame = midi::frameAt(song.messages[next].time, song.timeDenominator, settings.sampleRate);
        }
        if (!messages.empty()) plugin.sendMidi(messages);
        buffers.fill(0.0f);
        const Clock::time_point enter = Clock::now();
        plugin.process(buffers, frames);
        result.pluginSeconds += secondsBetween(enter, Clock::now());

        const float* channels[2] = {buffers.channel(0).data(), buffers.channel(outputs > 1 ? 1 : 0).data()};
        if (pending + frames > sinkFrames && !flush()) {
            writer.finish(error, result);
            return false;
        }
        float* out = interleaved.data() + static_cast<size_t>(pending) * 2;
        for (int i = 0; i < frames; ++i) {
            out[size_t(i) * 2] = channels[0][i];
            out[size_t(i) * 2 + 1] = channels[1][i];
        }
        pending += frames;
        result.frames += frames;
        if (progress) progress(result.frames, total);
    }
    if (!result.interrupted) flush();
    const bool written = writer.finish(error, result);
    result.wallSeconds = secondsBetween(begin, Clock::now());
    return written;
}

double decibels(double value) { return value > 0 ? 20.0 * std::log10(value) : -INFINITY; }

}  // namespace fennomar::render
