/*
 * Converts between PresetFile and the byte image of a preset file, in memory only. encode appends
 * fields to a Writer and patches each record's size once its end is known. decode runs from the
 * outside in: magic, kind, header length, version, then the chunk or parameter records, with each
 * length compared to the bytes left before it is used. A bank of parameter values nests complete
 * program records, so writeParamsProgram and decodeParamsProgram serve both the single program and
 * the bank entries.
 */
#include "cli/preset_file.h"

#include "host/text_files.h"

#include <cstring>

namespace fennomar::preset {

namespace {

// Packs four characters with the first in the highest byte, matching the big-endian fields: "CcnK"
// gives 0x43636E4B. The array reference admits only literals of exactly four characters plus the
// terminator.
constexpr int32_t code(const char (&text)[5]) {
    return static_cast<int32_t>((uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                                (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3])));
}

constexpr int32_t kCcnK = code("CcnK");
constexpr int32_t kFPCh = code("FPCh");
constexpr int32_t kFBCh = code("FBCh");
constexpr int32_t kFxCk = code("FxCk");
constexpr int32_t kFxBk = code("FxBk");
constexpr size_t kNameLength = 28;     // program name field, terminated
// Seven 4-byte fields (28 bytes) and the 28-byte name.
constexpr size_t kProgramHeader = 56;  // up to the parameters or the chunk size
// The same seven fields, then the 4-byte current program and 124 zero bytes: 28 + 4 + 124 = 156.
constexpr size_t kBankHeader = 156;    // up to the programs or the chunk size

class Writer {
public:
    void int32(int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(uint32_t(value) >> shift));
    }
    void float32(float value) {
        // The bit pattern is copied, not converted, so 1.0f is written as 3F 80 00 00. memcpy
        // avoids reading a float through an integer pointer.
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        int32(bits);
    }
    void name(const std::string& text) {
        // Fills the whole field whatever the length of text. The last byte is zero even for a long
        // name, which leaves room for 27 characters.
        for (size_t i = 0; i < kNameLength; ++i)
            bytes.push_back(i + 1 < kNameLength && i < text.size() ? uint8_t(text[i]) : 0);
    }
    void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
    void append(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // Fills in the byte size of the record that starts at begin.
    void closeRecord(size_t begin) {
        // The 8 bytes left out are the magic and the size field itself. A program with 3
        // parameters takes 56 + 12 = 68 bytes, so its field holds 60.
        const uint32_t size = static_cast<uint32_t>(bytes.size() - begin - 8);
        for (int i = 0; i < 4; ++i) bytes[begin + 4 + size_t(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
    }
    std::vector<uint8_t> bytes;
};

void writeHeader(Writer& out, int32_t magic, int32_t version, int32_t fxId, int32_t fxVersion, int32_t count) {
    out.int32(kCcnK);
    out.int32(0);  // byte size, filled in by closeRecord
    out.int32(magic);
    out.int32(version);
    out.int32(fxId);
    out.int32(fxVersion);
    out.int32(count);
}

void writeParamsProgram(Writer& out, const PresetFile& preset, const ProgramValues& program) {
    // The record may start inside a bank, so its offset is kept for closeRecord; 0 would patch the
    // bank's size instead.
    const size_t begin = out.bytes.size();
    writeHeader(out, kFxCk, 1, preset.fxId, preset.fxVersion, static_cast<int32_t>(program.params.size()));
    out.name(program.name);
    for (float value : program.params) out.float32(value);
    out.closeRecord(begin);
}

int32_t readInt32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                uint32_t(p[3]));
}

float readFloat(const uint8_t* p) {
    const int32_t bits = readInt32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Stops at the first zero or at the end of the field, so a name without a terminator does not run
// into the next bytes.
std::string readName(const uint8_t* p) {
    size_t length = 0;
    while (length < kNameLength && p[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(p), length);
}

std::string truncated(size_t need, size_t size, const char* what) {
    return "truncated: " + std::string(what) + " needs " + std::to_string(need) + " bytes, the file holds " +
           std::to_string(size);
}

// One 'FxCk' program record at data (within size bytes); advances used past it.
bool decodeParamsProgram(const uint8_t* data, size_t size, ProgramValues& program, size_t& used, int32_t& fxId,
                         std::string& error) {
    if (size < kProgramHeader) {
        error = truncated(kProgramHeader, size, "a program header");
        return false;
    }
    if (readInt32(data) != kCcnK || readInt32(data + 8) != kFxCk) {
        error = "a bank entry is not an 'FxCk' program";
        return false;
    }
    fxId = readInt32(data + 16);
    const int32_t count = readInt32(data + 24);
    // Dividing the space left, instead of multiplying count, keeps a huge count from overflowing.
    // With 68 bytes, (68 - 56) / 4 = 3 parameters are allowed and 4 are refused.
    if (count < 0 || static_cast<size_t>(count) > (size - kProgramHeader) / 4) {
        error = "truncated: a program announces " + std::to_string(count) + " parameters, more than the file holds";
        return false;
    }
    program.name = readName(data + 28);
    program.params.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) program.params[size_t(i)] = readFloat(data + kProgramHeader + 4 * size_t(i));
    // Taken from the parameter count and not from the record's byte-size field, which goes unread.
    used = kProgramHeader + 4 * size_t(count);
    return true;
}

}  // namespace

bool isBank(Kind kind) { return kind == Kind::BankChunk || kind == Kind::BankParams; }

std::vector<uint8_t> encode(const PresetFile& preset) {
    Writer out;
    switch (preset.kind) {
    case Kind::ProgramChunk:
        writeHeader(out, kFPCh, 1, preset.fxId, preset.fxVersion, preset.count);
        out.name(preset.name);
        out.int32(static_cast<int32_t>(preset.chunk.size()));
        out.append(preset.chunk);
        break;
    case Kind::BankChunk:
        writeHeader(out, kFBCh, preset.version, preset.fxId, preset.fxVersion, preset.count);
        // The field is present in both versions; version 1 carries 0 there, so the layout stays
        // the same.
        out.int32(preset.version >= 2 ? preset.currentProgram : 0);
        out.zeros(124);
        out.int32(static_cast<int32_t>(preset.chunk.size()));
        out.append(preset.chunk);
        break;
    // Returns at once because writeParamsProgram has already closed its record at offset 0.
    case Kind::ProgramParams: writeParamsProgram(out, preset, {preset.name, preset.params}); return out.bytes;
    case Kind::BankParams:
        writeHeader(out, kFxBk, preset.version, preset.fxId, preset.fxVersion,
                    static_cast<int32_t>(preset.programs.size()));
        out.int32(preset.version >= 2 ? preset.currentProgram : 0);
        out.zeros(124);
        // Each nested record closes itself; the closeRecord(0) below then sets the bank's size,
        // which spans all of them.
        for (const ProgramValues& program : preset.programs) writeParamsProgram(out, preset, program);
        break;
    }
    out.closeRecord(0);
    return out.bytes;
}

bool decode(const uint8_t* data, size_t size, PresetFile& preset, std::string& error) {
    // Clears what an earlier decode left, so version-1 banks keep currentProgram at -1. A failed
    // decode can still leave preset partly filled.
    preset = PresetFile{};
    // Files under 4 bytes skip this test and are reported as truncated below.
    if (size >= 4 && readInt32(data) != kCcnK) {
        error = "not a VST preset file (no 'CcnK' at its start)";
        return false;
    }
    // Twelve bytes are what reading the type at offset 8 takes; the full header is checked once
    // the kind is known.
    if (size < 12) {
        error = truncated(kProgramHeader, size, "a preset header");
        return false;
    }
    const int32_t magic = readInt32(data + 8);
    if (magic == kFPCh || magic == kFxCk) {
        preset.kind = magic == kFPCh ? Kind::ProgramChunk : Kind::ProgramParams;
    } else if (magic == kFBCh || magic == kFxBk) {
        preset.kind = magic == kFBCh ? Kind::BankChunk : Kind::BankParams;
    } else {
        error = "unknown preset type '" + host::fourChars(magic) + "'";
        return false;
    }
    const size_t header = isBank(preset.kind) ? kBankHeader : kProgramHeader;
    if (size < header) {
        error = truncated(header, size, "the header");
        return false;
    }
    preset.version = readInt32(data + 12);
    preset.fxId = readInt32(data + 16);
    preset.fxVersion = readInt32(data + 20);
    preset.count = readInt32(data + 24);
    if (preset.version < 1 || preset.version > 2) {
        error = "unsupported preset format version " + std::to_string(preset.version);
        return false;
    }
    if (isBank(preset.kind) && preset.version == 2) preset.currentProgram = readInt32(data + 28);
    if (!isBank(preset.kind)) preset.name = readName(data + 28);

    if (preset.kind == Kind::ProgramChunk || preset.kind == Kind::BankChunk) {
        const size_t sizeAt = preset.kind == Kind::BankChunk ? kBankChunkSizeOffset : kProgramChunkSizeOffset;
        // The header check above ends where the chunk size begins, so these 4 bytes need a check
        // of their own. It also keeps the subtractions below from wrapping around.
        if (size < sizeAt + 4) {
            error = truncated(sizeAt + 4, size, "the header");
            return false;
        }
        const int32_t chunkSize = readInt32(data + sizeAt);
        // Bytes after the announced chunk are ignored. The sign is tested first, since a negative
        // size cast to size_t would become huge.
        if (chunkSize < 0 || static_cast<size_t>(chunkSize) > size - sizeAt - 4) {
            error = "truncated: the chunk announces " + std::to_string(uint32_t(chunkSize)) +
                    " bytes, the file holds " + std::to_string(size - sizeAt - 4) + " after the header";
            return false;
        }
        preset.chunk.assign(data + sizeAt + 4, data + sizeAt + 4 + chunkSize);
        return true;
    }
    if (preset.kind == Kind::ProgramParams) {
        ProgramValues program;
        size_t used = 0;
        int32_t fxId = 0;
        // Parses from the start of the file again, because a single program is itself a complete
        // record. Its name and ID are already in preset, so only the parameters are kept.
        if (!decodeParamsProgram(data, size, program, used, fxId, error)) return false;
        preset.params = std::move(program.params);
        return true;
    }
    // A program takes at least its 56-byte header, which bounds the count before the loop: a
    // 268-byte file has room for (268 - 156) / 56 = 2.
    if (preset.count < 0 || static_cast<size_t>(preset.count) > (size - kBankHeader) / kProgramHeader) {
        error = "truncated: the bank announces " + std::to_string(preset.count) + " programs, more than the file holds";
        return false;
    }
    size_t pos = kBankHeader;
    for (int32_t i = 0; i < preset.count; ++i) {
        ProgramValues program;
        size_t used = 0;
        int32_t fxId = 0;
        if (!decodeParamsProgram(data + pos, size - pos, program, used, fxId, error)) {
            error = "program " + std::to_string(i) + " of the bank: " + error;
            return false;
        }
        // Every entry must carry the bank's ID, since entries are stored without one and
        // applyPreset compares only the bank's.
        if (fxId != preset.fxId) {
            error = "program " + std::to_string(i) + " of the bank belongs to another plug-in ('" +
                    host::fourChars(fxId) + "')";
            return false;
        }
        preset.programs.push_back(std::move(program));
        // Records vary in length, so each start follows from the one before: two programs with 3
        // parameters each lie at 156 and 224, and end at 292.
        pos += used;
    }
    return true;
}

}  // namespace fennomar::preset
