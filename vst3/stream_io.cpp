#include "vst3/stream_io.h"

namespace fennomar::vst3 {

bool readStream(Steinberg::IBStream* stream, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (stream == nullptr) return false;
    uint8_t buffer[4096];
    while (bytes.size() <= kMaxStateBytes) {
        Steinberg::int32 got = 0;
        // Streams differ in how they report their end (a short read, a zero read, an error):
        // each ends the reading, and whatever was read is judged by its decoder.
        if (stream->read(buffer, sizeof buffer, &got) != Steinberg::kResultOk || got <= 0) break;
        if (got > static_cast<Steinberg::int32>(sizeof buffer)) return false;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return true;
}

bool writeStream(Steinberg::IBStream* stream, const std::vector<uint8_t>& bytes) {
    if (stream == nullptr) return false;
    Steinberg::int32 written = 0;
    const auto size = static_cast<Steinberg::int32>(bytes.size());
    if (stream->write(const_cast<uint8_t*>(bytes.data()), size, &written) != Steinberg::kResultOk) return false;
    return written == size;
}

}  // namespace fennomar::vst3
