// Whole-stream reads and writes through the host's IBStream.
#pragma once

#include <cstdint>
#include <vector>

#include <pluginterfaces/base/ibstream.h>

namespace fennomar::vst3 {

// The largest state read: far above the 5 KB that this plug-in writes, so that a host's
// stream that never ends is not read into memory without bound.
constexpr size_t kMaxStateBytes = 1 << 20;

// Reads from the stream's position to its end (at most kMaxStateBytes + 1 bytes, so that a
// longer stream shows as longer). False when the stream is null or a read fails.
bool readStream(Steinberg::IBStream* stream, std::vector<uint8_t>& bytes);

// Writes all of bytes; false when the stream takes fewer.
bool writeStream(Steinberg::IBStream* stream, const std::vector<uint8_t>& bytes);

}  // namespace fennomar::vst3
