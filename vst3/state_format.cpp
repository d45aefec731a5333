/*
 * Turns the core's bank and current program into one block of bytes and back. Saving is a single
 * pass in encodeState, which patches the block's length in at the end. Loading runs in stages:
 * loadState reads the stream, decodeState steps over the wrapper if there is one, decodeBlock
 * checks the header and points a StateImage at the chunk, and applyState changes the core. Nothing
 * in the core is touched until the header checks have passed.
 */
#include "vst3/state_format.h"

#include <cstring>

#include "vst3/stream_io.h"

namespace fennomar::vst3 {

namespace {

constexpr uint32_t code(const char (&text)[5]) {
    // Each character passes through uint8_t so that a negative char cannot spread its sign bits
    // over the other bytes. "VstW" becomes 0x56737457.
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kVstW = code("VstW");
constexpr uint32_t kCcnK = code("CcnK");
constexpr uint32_t kFBCh = code("FBCh");
constexpr uint32_t kFPCh = code("FPCh");
constexpr size_t kWrapperSize = 16;     // 'VstW', header size 8, version 1, bypass
// Eight header words take 32 bytes and 124 zero bytes follow, so the size word stands at 32 + 124
// = 156 and the chunk at 160.
constexpr size_t kBankChunkAt = 156;    // the bank's chunk size, then the chunk
constexpr size_t kProgramChunkAt = 56;  // the program's chunk size, then the chunk

uint32_t readWord(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void putWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void setWord(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

bool decodeBlock(const uint8_t* data, size_t size, int32_t uniqueId, StateImage& image) {
    // 60 bytes reach past the chunk size of the shorter form, so the words read below at 8, 12 and
    // 16 lie inside the data.
    if (size < kProgramChunkAt + 4 || readWord(data) != kCcnK) return false;
    const uint32_t magic = readWord(data + 8);
    const uint32_t version = readWord(data + 12);
    if ((magic != kFBCh && magic != kFPCh) || version < 1 || version > 2) return false;
    if (readWord(data + 16) != static_cast<uint32_t>(uniqueId)) return false;
    // The image is filled while checks are still running, so its contents mean nothing after a
    // false return.
    image.bank = magic == kFBCh;
    const size_t sizeAt = image.bank ? kBankChunkAt : kProgramChunkAt;
    if (size < sizeAt + 4) return false;
    const uint32_t chunkSize = readWord(data + sizeAt);
    // size is at least sizeAt + 4 here, so the subtraction cannot wrap, as adding to an arbitrary
    // chunkSize could. A bank of 200 bytes has room for a chunk of at most 40; bytes after the
    // chunk are ignored.
    if (chunkSize > size - sizeAt - 4 || chunkSize > INT32_MAX) return false;
    image.currentProgram = -1;
    if (image.bank && version == 2) {
        const auto current = static_cast<int32_t>(readWord(data + 28));
        if (current < 0 || current >= kBankSize) return false;
        image.currentProgram = current;
    }
    image.chunk = data + sizeAt + 4;
    image.chunkSize = static_cast<int32_t>(chunkSize);
    return true;
}

}  // namespace

std::vector<uint8_t> encodeState(PluginCore& core) {
    // The bank and the current program read together: a program change may come from the
    // audio thread meanwhile.
    void* chunk = nullptr;
    int32_t program = 0;
    const int32_t chunkSize = copyBankAndProgram(core, &chunk, &program);
    const Instrument& instrument = core.instrument;
    std::vector<uint8_t> out;
    out.reserve(kWrapperSize + kBankChunkAt + 4 + static_cast<size_t>(chunkSize));
    putWord(out, kVstW);
    putWord(out, 8);  // the wrapper's header size: version and bypass follow
    putWord(out, 1);  // version
    putWord(out, 0);  // not bypassed
    const size_t begin = out.size();
    putWord(out, kCcnK);
    putWord(out, 0);  // byte size of what follows, set below
    putWord(out, kFBCh);
    putWord(out, 2);  // version 2: the current program follows the program count
    putWord(out, static_cast<uint32_t>(instrument.uniqueId));
    putWord(out, static_cast<uint32_t>(instrument.version));
    putWord(out, static_cast<uint32_t>(instrument.numPrograms));
    putWord(out, static_cast<uint32_t>(program));
    out.insert(out.end(), 124, 0);
    putWord(out, static_cast<uint32_t>(chunkSize));
    const auto* bytes = static_cast<const uint8_t*>(chunk);
    if (chunkSize > 0) out.insert(out.end(), bytes, bytes + chunkSize);
    // The length leaves out the first magic and the length word itself: a 1000-byte chunk gives
    // 160 + 1000 - 8 = 1152.
    setWord(out, begin + 4, static_cast<uint32_t>(out.size() - begin - 8));
    return out;
}

bool decodeState(const uint8_t* data, size_t size, int32_t uniqueId, StateImage& image) {
    if (data == nullptr || size < 4) return false;
    if (readWord(data) != kVstW) return decodeBlock(data, size, uniqueId, image);
    if (size < 12) return false;
    // Counted from offset 8 and including the version word, hence at least 4. The 8 that
    // encodeState writes puts the block at offset 16.
    const uint32_t headerSize = readWord(data + 4);
    if (readWord(data + 8) != 1 || headerSize < 4 || headerSize > size - 8) return false;
    return decodeBlock(data + 8 + headerSize, size - 8 - headerSize, uniqueId, image);
}

bool applyState(PluginCore& core, const StateImage& image) {
    if (image.chunkSize < kRecordSize) return false;
    // The first record's header decides, as restoreState decides: checked before the program
    // selection, so that a refused chunk changes nothing.
    ProgramRecord first;
    // Copied rather than cast, since the chunk may start at an address not aligned for a record.
    std::memcpy(&first, image.chunk, sizeof first);
    if (!isValidRecord(first)) return false;
    if (image.currentProgram >= 0) selectProgram(core, image.currentProgram);
    return restoreState(core, image.chunk, image.chunkSize, !image.bank) != 0;
}

Steinberg::tresult loadState(PluginCore& core, Steinberg::IBStream* stream) {
    try {
        std::vector<uint8_t> bytes;
        if (!readStream(stream, bytes)) return Steinberg::kInvalidArgument;
        // The image points into bytes, which must stay alive and unchanged until applyState
        // returns. An empty stream still counts as read and is turned down by decodeState.
        StateImage image{};
        if (!decodeState(bytes.data(), bytes.size(), core.instrument.uniqueId, image)) return Steinberg::kResultFalse;
        return applyState(core, image) ? Steinberg::kResultOk : Steinberg::kResultFalse;
    } catch (...) {
        return Steinberg::kOutOfMemory;
    }
}

}  // namespace fennomar::vst3
