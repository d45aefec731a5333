// The state: the bank and the current program, through the host's streams in as many
// pieces as they take.
#include <cstring>

#include "clap/clap_instance.h"

namespace fennomar {

namespace {

// Layout: "FNMC", format version, current program, bank size (each a little-endian uint32),
// then the bank's sixteen records as the VST 2.4 form's bank chunk holds them.
constexpr uint8_t kMagic[4] = {'F', 'N', 'M', 'C'};
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kStateHeader = 16;
constexpr size_t kBankBytes = static_cast<size_t>(kRecordSize) * kBankSize;
constexpr size_t kStateSize = kStateHeader + kBankBytes;

void putWord(uint8_t* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t getWord(const uint8_t* at) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(at[i]) << (8 * i);
    return word;
}

bool writeAll(const clap::clap_ostream* stream, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const int64_t written = stream->write(stream, bytes, size);
        if (written <= 0 || static_cast<uint64_t>(written) > size) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reads until the buffer is full or the stream ends; the number of bytes read, -1 on error.
int64_t readAll(const clap::clap_istream* stream, uint8_t* bytes, size_t size) {
    size_t taken = 0;
    while (taken < size) {
        const int64_t got = stream->read(stream, bytes + taken, size - taken);
        if (got < 0 || static_cast<uint64_t>(got) > size - taken) return -1;
        if (got == 0) break;
        taken += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(taken);
}

bool CLAP_ABI stateSave(const clap::clap_plugin* plugin, const clap::clap_ostream* stream) {
    if (stream == nullptr || stream->write == nullptr) return false;
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "state.save");
    // The bank and the program it was copied with (a Program change may come from the audio
    // thread meanwhile).
    void* bank = nullptr;
    int32_t program = 0;
    if (copyBankAndProgram(instance.core, &bank, &program) != static_cast<int32_t>(kBankBytes)) return false;
    uint8_t header[kStateHeader];
    std::memcpy(header, kMagic, 4);
    putWord(header + 4, kFormatVersion);
    putWord(header + 8, static_cast<uint32_t>(program));
    putWord(header + 12, static_cast<uint32_t>(kBankBytes));
    return writeAll(stream, header, sizeof header) && writeAll(stream, static_cast<const uint8_t*>(bank), kBankBytes);
}

bool CLAP_ABI stateLoad(const clap::clap_plugin* plugin, const clap::clap_istream* stream) {
    if (stream == nullptr || stream->read == nullptr) return false;
    ClapInstance& instance = instanceOf(plugin);
    checkMainThread(instance, "state.load");
    // One byte more than a state holds: a longer stream is not ours.
    uint8_t bytes[kStateSize + 1];
    const int64_t size = readAll(stream, bytes, sizeof bytes);
    if (size != static_cast<int64_t>(kStateSize)) return false;
    const uint32_t program = getWord(bytes + 8);
    if (std::memcmp(bytes, kMagic, 4) != 0 || getWord(bytes + 4) != kFormatVersion ||
        getWord(bytes + 12) != kBankBytes || program >= static_cast<uint32_t>(kBankSize))
        return false;
    // The bank is refused whole when its first record's header is not valid.
    if (restoreState(instance.core, bytes + kStateHeader, static_cast<int32_t>(kBankBytes), false) == 0) return false;
    selectProgram(instance.core, static_cast<int32_t>(program));
    if (instance.hostParams != nullptr && instance.hostParams->rescan != nullptr)
        instance.hostParams->rescan(instance.host, clap::CLAP_PARAM_RESCAN_VALUES);
    return true;
}

}  // namespace

const clap::clap_plugin_state kStateExtension = {stateSave, stateLoad};

}  // namespace fennomar
