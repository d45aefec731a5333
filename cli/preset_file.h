// VST 2 preset files as hosts exchange them: .fxp (one program) and .fxb (a bank), either as
// the plug-in's opaque chunk ('FPCh', 'FBCh') or as parameter values ('FxCk', 'FxBk'). Every
// header field is big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fennomar::preset {

enum class Kind {
    ProgramChunk,   // 'FPCh': one program as the plug-in's chunk
    BankChunk,      // 'FBCh': the whole bank as the plug-in's chunk
    ProgramParams,  // 'FxCk': one program as normalised parameter values
    BankParams,     // 'FxBk': a bank of 'FxCk' programs
};

struct ProgramValues {
    std::string name;  // at most 27 characters
    std::vector<float> params;
};

struct PresetFile {
    Kind kind = Kind::ProgramChunk;
    int32_t version = 1;                  // 1, or 2 for a bank that names its current program
    int32_t fxId = 0;                     // the plug-in's unique ID
    int32_t fxVersion = 0;                // the plug-in's version
    int32_t count = 0;                    // parameters of a program, programs of a bank
    int32_t currentProgram = -1;          // version-2 banks only
    std::string name;                     // program name ('FPCh', 'FxCk')
    std::vector<uint8_t> chunk;           // 'FPCh', 'FBCh'
    std::vector<float> params;            // 'FxCk'
    std::vector<ProgramValues> programs;  // 'FxBk'
};

// Header offsets of the chunk formats.
constexpr size_t kProgramChunkSizeOffset = 56;
constexpr size_t kBankChunkSizeOffset = 156;

bool isBank(Kind kind);

// The file image. The byte-size field holds the size of everything after it (file size - 8).
std::vector<uint8_t> encode(const PresetFile& preset);

// Reads a file image. The byte-size field is not checked: writers disagree on it. Lengths
// inside the file are checked against its size. On failure returns false with a short reason.
bool decode(const uint8_t* data, size_t size, PresetFile& preset, std::string& error);

}  // namespace fennomar::preset
