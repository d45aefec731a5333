/*
 * Turns the bytes of a Standard MIDI File into one time-ordered list of channel messages. The
 * header fixes the time unit, then each MTrk chunk goes through a TrackReader, which stamps events
 * with ticks and raises an end tick shared by the tracks. The collected events are sorted by tick
 * and walked once, converting ticks to time under the tempo in force. Times are whole numbers of
 * 1/timeDenominator seconds, so tempo changes add no rounding error; rounding is left to frameAt
 * and secondsAt. Problems in the data are reported by returning false with error set.
 */
#include "cli/midi_file.h"

#include "host/text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fennomar::midi {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note until a tempo event
// No track may run past this many ticks; keeps the tick arithmetic far from overflow.
constexpr int64_t kMaxTicks = int64_t{1} << 40;

// Tempo changes and channel messages share one record so that the merge can place a tempo event
// from one track among the notes of the others.
struct TrackEvent {
    int64_t tick;
    bool isTempo;
    uint32_t tempo;  // microseconds per quarter note, for tempo events
    uint8_t status, data1, data2;
};

// Reads 2 bytes 01 E0 as 480. At most 4 bytes fit the result, and the caller must have checked
// that they exist.
uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// Reads one track chunk. Positions count from the start of the file, not of the track, so the
// offsets in error messages can be looked up directly. pos_ never passes end_, which keeps the
// subtraction end_ - pos_ from wrapping.
class TrackReader {
public:
    TrackReader(const uint8_t* data, size_t begin, size_t end, int track)
        : data_(data), pos_(begin), end_(end), track_(track) {}

    // Appends the track's events and only ever raises endTick, so that after all tracks it holds
    // the latest tick of any. Events may be partly filled when it returns false.
    bool read(std::vector<TrackEvent>& events, int64_t& endTick, std::string& error) {
        int64_t tick = 0;
        // Zero means that no status byte has been seen yet; it cannot be mistaken for one, since
        // those have the top bit set.
        uint8_t running = 0;
        while (pos_ < end_) {
            uint32_t delta = 0;
            if (!readLength(delta, "delta time", error)) return false;
            tick += delta;
            if (tick > kMaxTicks)
                return fail(error, "absurd delta times (track runs past " + std::to_string(kMaxTicks) + " ticks)");
            // Raised before the event is looked at, so the delta time of an end-of-track event
            // counts too and silence after the last note lengthens the song.
            endTick = std::max(endTick, tick);
            if (pos_ >= end_) return fail(error, "truncated track: a delta time without its event");
            const size_t eventStart = pos_;
            const uint8_t first = data_[pos_];
            if (first == 0xFF) {
                ++pos_;
                if (pos_ >= end_) return fail(error, "truncated track: meta event without its type");
                const uint8_t type = data_[pos_++];
                uint32_t length = 0;
                if (!readLength(length, "meta event length", error)) return false;
                // Compared with what is left instead of adding length to pos_, so a huge length
                // cannot wrap around.
                if (length > end_ - pos_)
                    return fail(error, "truncated track: meta event at byte " + std::to_string(eventStart) +
                                           " runs past the track's end");
                if (type == 0x51) {
                    if (length != 3)
                        return fail(error, "tempo event of " + std::to_string(length) + " bytes at byte " +
                                               std::to_string(eventStart) + " (3 expected)");
                    // The bytes 07 A1 20 give 500000 microseconds, or 120 quarter notes a minute.
                    // A tempo of zero is refused because all later ticks would then take no time.
                    const uint32_t tempo = bigEndian(data_ + pos_, 3);
                    if (tempo == 0)
                        return fail(error,
                                    "tempo of 0 microseconds per quarter note at byte " + std::to_string(eventStart));
                    events.push_back({tick, true, tempo, 0, 0, 0});
                }
                pos_ += length;
                if (type == 0x2F) return true;  // end of track: anything after it is ignored
                continue;
            }
            // SysEx data is skipped, but its delta time has already moved the tick. The running
            // status is left as it was.
            if (first == 0xF0 || first == 0xF7) {
                ++pos_;
                uint32_t length = 0;
                if (!readLength(length, "SysEx length", error)) return false;
                if (length > end_ - pos_)
                    return fail(error, "truncated track: SysEx event at byte " + std::to_string(eventStart) +
                                           " runs past the track's end");
                pos_ += length;
                continue;
            }
            if (first > 0xF0)
                return fail(error,
                            "unexpected status byte " + hexByte(first) + " at byte " + std::to_string(eventStart));
            // With running status, first is already the first data byte, so pos_ stays put. After
            // 90 3C 40, a delta time followed by 3E 40 is another note-on, for key 62.
            uint8_t status = running;
            if ((first & 0x80) != 0) {
                status = first;
                running = first;
                ++pos_;
            } else if (running == 0) {
                return fail(error, "running status with no status byte at byte " + std::to_string(eventStart));
            }
            const uint8_t kind = status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte; their second
            // stays 0.
            const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            uint8_t bytes[2] = {0, 0};
            for (int i = 0; i < dataBytes; ++i) {
                if (pos_ >= end_)
                    return fail(error,
                                "truncated track: message at byte " + std::to_string(eventStart) + " is cut off");
                bytes[i] = data_[pos_];
                // A set top bit marks a status byte, so the message is short or the reader has
                // lost its place; going on would produce wrong notes.
                if ((bytes[i] & 0x80) != 0)
                    return fail(error,
                                "data byte expected at byte " + std::to_string(pos_) + ", found " + hexByte(bytes[i]));
                ++pos_;
            }
            events.push_back({tick, false, 0, status, bytes[0], bytes[1]});
        }
        return true;  // a track may end without its end-of-track event
    }

private:
    bool fail(std::string& error, const std::string& what) {
        error = "track " + std::to_string(track_) + ": " + what;
        return false;
    }

    // A variable-length quantity: at most 4 bytes of 7 bits each.
    bool readLength(uint32_t& value, const char* what, std::string& error) {
        // Each byte adds 7 bits and a set top bit announces another: 81 48 gives 1 * 128 + 72 =
        // 200. Four bytes hold 28 bits, which always fit the result.
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= end_)
                return fail(error, std::string("truncated track: ") + what + " runs past the track's end");
            const uint8_t byte = data_[pos_++];
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80) == 0) return true;
        }
        return fail(error, std::string(what) + " longer than 4 bytes at byte " + std::to_string(pos_ - 4));
    }

    const uint8_t* data_;
    size_t pos_;
    size_t end_;
    int track_;
};

}  // namespace

// Clears song first and fills it along the way, so its contents count only when the answer is
// true.
bool parseMidiFile(const uint8_t* data, size_t size, Song& song, std::string& error) {
    song = Song{};
    // 14 bytes are the 8 of the chunk header and the 6 of its data; this one test covers all the
    // fixed header reads below.
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "bad header: not a Standard MIDI File (no 'MThd' chunk at its start)";
        return false;
    }
    const uint32_t headerLength = bigEndian(data + 4, 4);
    // A longer header is accepted, and its extra bytes are skipped when pos is set to 8 +
    // headerLength.
    if (headerLength < 6 || headerLength > size - 8) {
        error = "bad header: header chunk length " + std::to_string(headerLength);
        return false;
    }
    const uint32_t format = bigEndian(data + 8, 2);
    const uint32_t announcedTracks = bigEndian(data + 10, 2);
    const uint32_t division = bigEndian(data + 12, 2);
    if (format == 2) {
        error = "format 2 (independent sequences) is not supported";
        return false;
    }
    if (format > 2) {
        error = "bad header: unknown format " + std::to_string(format);
        return false;
    }
    if (announcedTracks == 0) {
        error = "the header announces zero tracks";
        return false;
    }
    // Weight of one tick in the time unit: the tempo for a tempo-based division, fixed for SMPTE.
    bool smpte = (division & 0x8000u) != 0;
    int64_t smpteWeight = 1;
    if (smpte) {
        // The high byte is the negated frame rate. For E7 28 it is -25, with 40 ticks per frame,
        // so the denominator is 1000 and a tick lasts one millisecond.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0) {
            error = "bad header: SMPTE division " + hexByte(division >> 8) + hexByte(division).substr(2);
            return false;
        }
        // 29 means 30000/1001 frames per second (drop-frame).
        song.timeDenominator = fps == 29 ? int64_t{30000} * ticksPerFrame : int64_t{fps} * ticksPerFrame;
        smpteWeight = fps == 29 ? 1001 : 1;
    } else {
        if (division == 0) {
            error = "bad header: division of 0 ticks per quarter note";
            return false;
        }
        // A tick weighs the tempo in microseconds. At 480 ticks per quarter note and tempo 500000,
        // a quarter note is 240000000 units of 1/480000000 s, exactly half a second.
        song.timeDenominator = int64_t{division} * 1000000;
    }
    song.format = static_cast<int>(format);

    std::vector<TrackEvent> events;
    int64_t endTick = 0;
    size_t pos = 8 + headerLength;
    int tracks = 0;
    while (pos < size) {
        if (size - pos < 8) {
            error = "truncated chunk header at byte " + std::to_string(pos);
            return false;
        }
        const uint32_t length = bigEndian(data + pos + 4, 4);
        const std::string id(reinterpret_cast<const char*>(data + pos), 4);
        // Keeps the whole chunk inside the file, which TrackReader relies on: it checks only
        // against the track's end.
        if (length > size - pos - 8) {
            error = "chunk '" + id + "' at byte " + std::to_string(pos) + ": length " + std::to_string(length) +
                    " runs past the end of the file (" + std::to_string(size) + " bytes)";
            return false;
        }
        if (id == "MTrk") {
            ++tracks;
            TrackReader reader(data, pos + 8, pos + 8 + length, tracks);
            std::vector<TrackEvent> trackEvents;
            if (!reader.read(trackEvents, endTick, error)) return false;
            // Tracks are appended in file order; the stable sort below depends on that for events
            // at equal ticks.
            events.insert(events.end(), trackEvents.begin(), trackEvents.end());
        }
        pos += 8 + size_t{length};  // chunks of other kinds are skipped
    }
    // Fewer tracks than announced is an error, but extra ones are read and counted.
    if (tracks < static_cast<int>(announcedTracks)) {
        error = "truncated: the header announces " + std::to_string(announcedTracks) + " tracks, the file holds " +
                std::to_string(tracks);
        return false;
    }
    song.trackCount = tracks;

    // Merge: a stable sort by tick keeps track order, then file order, for equal ticks.
    std::stable_sort(events.begin(), events.end(),
                     [](const TrackEvent& a, const TrackEvent& b) { return a.tick < b.tick; });
    // 128 bits are needed because a gap of up to 2^40 ticks times a tempo of nearly 2^24 can
    // exceed 64 bits.
    const __int128 limit = static_cast<__int128>(kMaxSongSeconds) * song.timeDenominator;
    __int128 time = 0;
    int64_t lastTick = 0;
    int64_t weight = smpte ? smpteWeight : kDefaultTempo;
    // Charges the ticks since the last event at the weight in force until now, so it must run
    // before the weight changes. At 480 ticks per quarter note, a change from 500000 to 250000 at
    // tick 480 puts tick 960 at 0.5 + 0.25 = 0.75 s.
    auto advance = [&](int64_t tick) {
        time += static_cast<__int128>(tick - lastTick) * weight;
        lastTick = tick;
        return time <= limit;
    };
    for (const TrackEvent& event : events) {
        // Stopping here is not success: time stays above the limit, so the check after the loop
        // fails as well and reports the error.
        if (!advance(event.tick)) break;
        if (event.isTempo) {
            // Under an SMPTE division ticks have a fixed length, so tempo events change nothing.
            if (!smpte) weight = event.tempo;
        } else {
            song.messages.push_back({static_cast<int64_t>(time), event.status, event.data1, event.data2});
        }
    }
    // Runs on from the last event to the latest track end. The maximum keeps the step from being
    // negative.
    if (!advance(std::max(endTick, lastTick))) {
        error = "absurd delta times: events lie more than " + std::to_string(kMaxSongSeconds / 3600) +
                " hours into the piece";
        return false;
    }
    song.endTime = static_cast<int64_t>(time);
    return true;
}

bool readMidiFile(const std::string& path, Song& song, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!host::readWholeFile(path, kMaxFileBytes, bytes, error)) {
        // More bytes than the limit tells an oversized file from one that could not be read, whose
        // own error is kept.
        if (bytes.size() > kMaxFileBytes)
            error = "too large for a MIDI file (more than " + std::to_string(kMaxFileBytes >> 20) + " MiB)";
        return false;
    }
    return parseMidiFile(bytes.data(), bytes.size(), song, error);
}

// Rounds to the nearest frame, halves upwards, by adding half the denominator with everything
// doubled. At 44100 Hz, time 5 of denominator 1000 is 220.5 frames: (441000 + 1000) / 2000 = 221.
// Expects a time that is not negative.
int64_t frameAt(int64_t time, int64_t timeDenominator, int64_t sampleRate) {
    const __int128 scaled = static_cast<__int128>(time) * sampleRate * 2 + timeDenominator;
    return static_cast<int64_t>(scaled / (static_cast<__int128>(timeDenominator) * 2));
}

// The quotient is a double and may be inexact, whereas frameAt works in integers throughout.
double secondsAt(int64_t time, int64_t timeDenominator) {
    return static_cast<double>(time) / static_cast<double>(timeDenominator);
}

}  // namespace fennomar::midi
