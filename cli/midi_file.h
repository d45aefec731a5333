// Standard MIDI File reading (formats 0 and 1): every track merged into one list of channel
// messages in time order, with times that follow the file's tempo map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fennomar::midi {

// A channel message (status 0x80 to 0xEF) at a time in units of 1/Song::timeDenominator s.
struct TimedMessage {
    int64_t time;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;  // 0 for the one-data-byte kinds 0xC0 and 0xD0
};

struct Song {
    int format = 0;
    int trackCount = 0;
    // Times are exact fractions of a second over this denominator: with a tempo-based
    // division it is ticks per quarter note x 1e6 (a tick under tempo T microseconds per quarter
    // adds T), with an SMPTE division it is frames per second x ticks per frame.
    int64_t timeDenominator = 1;
    std::vector<TimedMessage> messages;  // in time order; equal times keep track order, then file order
    int64_t endTime = 0;                 // the latest event of any kind, end-of-track included
};

// Longest piece accepted, in seconds: a file whose events lie later than this is taken to be
// malformed (absurd delta times) rather than rendered for days.
constexpr int64_t kMaxSongSeconds = 6 * 3600;
// Largest file read, in bytes.
constexpr size_t kMaxFileBytes = 64u << 20;

// Parses a whole file image. On failure returns false and sets error to a short description
// of the first problem found (without the file name).
bool parseMidiFile(const uint8_t* data, size_t size, Song& song, std::string& error);

// Reads and parses the file at path; error as above (I/O failures included).
bool readMidiFile(const std::string& path, Song& song, std::string& error);

// The sample frame of a time, rounded to the nearest frame.
int64_t frameAt(int64_t time, int64_t timeDenominator, int64_t sampleRate);

// Seconds of a time, for messages and summaries.
double secondsAt(int64_t time, int64_t timeDenominator);

}  // namespace fennomar::midi
