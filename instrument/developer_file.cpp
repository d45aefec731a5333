// The developer file: "debug.txt" next to the library, loaded into the current program on a
// left-button release on the editor's title. Runs on the editor's user-interface thread, as
// a writer (instrument.h).
#include "instrument/developer_file.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/control_event.h"
#include "dsp/numeric.h"
#include "dsp/shared_field.h"

namespace fennomar {

namespace {

constexpr int kMaxLines = 11;
constexpr int kLineSize = 260;    // a line is read with at most 259 characters
constexpr int kLabelSearch = 32;  // line 1: a comma is looked for in this many characters
constexpr int kMaxFields = 12;
constexpr char kFileName[] = "debug.txt";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* skipSpace(const char* p) {
    while (isSpace(*p)) ++p;
    return p;
}

// "%d": white space, an optional sign, decimal digits. Every number that fits 32 bits gives
// its value; a longer one saturates at the int32 ends. No digits: no value.
bool readInt(const char*& p, int32_t& out) {
    const char* s = skipSpace(p);
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (*s < '0' || *s > '9') return false;
    int64_t magnitude = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        if (magnitude <= INT64_C(0x100000000)) magnitude = magnitude * 10 + (*s - '0');
    const int64_t value = negative ? -magnitude : magnitude;
    out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    p = s;
    return true;
}

// "%f": the standard conversion of the C library (overflow gives an infinity).
bool readFloat(const char*& p, float& out) {
    const char* s = skipSpace(p);
    char* end = nullptr;
    const int savedErrno = errno;
    const float value = std::strtof(s, &end);
    errno = savedErrno;
    if (end == s) return false;
    out = value;
    p = end;
    return true;
}

struct Field {
    int32_t i;
    float f;
};

// Parses text as the format of kinds, one letter per conversion ('d' or 'f'), each followed
// by ", " (a comma, then any white space). Returns how many values were read: parsing stops
// at the first conversion that fails or at a missing comma.
int parseFields(const char* text, const char* kinds, Field* out) {
    int count = 0;
    const char* p = text;
    for (const char* k = kinds; *k != 0; ++k) {
        const bool ok = *k == 'd' ? readInt(p, out[count].i) : readFloat(p, out[count].f);
        if (!ok) break;
        ++count;
        if (*p != ',') break;
        p = skipSpace(p + 1);
    }
    return count;
}

// Line 1 starts after the first comma among its first 32 characters, or at the 33rd
// character; a shorter line without a comma yields nothing.
const char* lineOneStart(const char* line) {
    const size_t length = std::strlen(line);
    const size_t limit = length < static_cast<size_t>(kLabelSearch) ? length : static_cast<size_t>(kLabelSearch);
    for (size_t i = 0; i < limit; ++i)
        if (line[i] == ',') return line + i + 1;
    return line + limit;
}

// The values of one line as its conversions read them.
struct ParsedLine {
    Field v[kMaxFields];
    int n;
};

void parseLine(int lineIndex, const char* line, ParsedLine& parsed) {
    static const char* const kFormats[kMaxLines] = {"dd",           "ddfdd",        "ddd",         "ff",
                                                    "ddffffffff",   "ddffffffff",   "ddffffffff",  "ddffffffff",
                                                    "dddddddddddd", "dddddddddddd", "dddddddddddd"};
    const char* text = lineIndex == 0 ? lineOneStart(line) : line;
    parsed.n = parseFields(text, kFormats[lineIndex], parsed.v);
}

// Stores what line lineIndex parsed into program. The four parameter bytes are shared fields
// (the parameter read-back takes them without the exclusion).
void storeLine(ProgramRecord& program, int lineIndex, const ParsedLine& parsed) {
    const Field* v = parsed.v;
    const int n = parsed.n;
    if (lineIndex == 0) {
        if (n > 0) writeShared(program.window, lowByte(v[0].i));
        if (n > 1) writeShared(program.modulation, lowByte(v[1].i));
    } else if (lineIndex == 1) {
        if (n > 0) program.lfoRate = lowByte(v[0].i);
        if (n > 1) program.lfoDepth = lowByte(v[1].i);
        if (n > 2) program.bandFreq = v[2].f;
        if (n > 3) program.bandMix = lowByte(v[3].i);
        if (n > 4) program.levelDelayTime = lowByte(v[4].i);
    } else if (lineIndex == 2) {
        if (n > 0) program.velocityTime = lowByte(v[0].i);
        if (n > 1) writeShared(program.attack, lowByte(v[1].i));
        if (n > 2) writeShared(program.sustain, lowByte(v[2].i));
    } else if (lineIndex == 3) {
        if (n > 0) program.hpfFreq = v[0].f;
        if (n > 1) program.lpfFreq = v[1].f;
    } else if (lineIndex < 8) {
        WaveComponent& c = program.components[lineIndex - 4];
        float* floats[8] = {&c.gain, &c.p1, &c.p2, &c.p3, &c.p4, &c.p5, &c.p6, &c.p7};
        if (n > 0) c.shape = lowByte(v[0].i);
        if (n > 1) c.repeats = lowByte(v[1].i);
        for (int k = 2; k < n; ++k) *floats[k - 2] = v[k].f;
    } else {
        EnvelopeSpec& e = program.envelopes[lineIndex - 8];
        int8_t* bytes[7] = {&e.keyCenter,  &e.keyTracking,  &e.startLevel,  &e.peakLevel,
                            &e.decayLevel, &e.sustainLevel, &e.releaseLevel};
        int32_t* times[5] = {&e.attackMs, &e.holdMs, &e.decayMs, &e.sustainMs, &e.releaseMs};
        for (int k = 0; k < n; ++k) {
            if (k < 7)
                *bytes[k] = lowByte(v[k].i);
            else
                *times[k - 7] = v[k].i;
        }
    }
}

// The library's folder followed by the file name; false when the path names no folder.
bool developerFilePath(const char* modulePath, char* out, size_t size) {
    if (modulePath == nullptr) return false;
    const char* slash = std::strrchr(modulePath, '\\');
    char separator = '\\';
    if (slash == nullptr) {
        slash = std::strrchr(modulePath, '/');
        separator = '/';
    }
    if (slash == nullptr) return false;
    const size_t folder = static_cast<size_t>(slash - modulePath);
    if (folder + 1 + sizeof kFileName > size) return false;
    std::memcpy(out, modulePath, folder);
    out[folder] = separator;
    std::memcpy(out + folder + 1, kFileName, sizeof kFileName);
    return true;
}

}  // namespace

void loadDeveloperFile(Instrument* instrument, int32_t id, uint32_t message) {
    readDeveloperFile(instrument, id, message);
}

bool readDeveloperFile(Instrument* instrument, int32_t id, uint32_t message) {
    if (instrument == nullptr || id != kTitleId || message != kLeftRelease) return false;
    char path[kLineSize + sizeof kFileName + 1];
    if (!developerFilePath(instrument->modulePath, path, sizeof path)) return false;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;

    // The lines are read and parsed before any flag is raised; only eleven are ever read,
    // whatever the file's size.
    char lines[kMaxLines][kLineSize];
    int lineCount = 0;
    while (lineCount < kMaxLines && std::fgets(lines[lineCount], kLineSize, file) != nullptr) ++lineCount;
    ParsedLine parsed[kMaxLines];
    for (int i = 0; i < lineCount; ++i) parseLine(i, lines[i], parsed[i]);

    const bool loaded = instrument->engine != nullptr && instrument->engine->program != nullptr;
    if (loaded) {
        // The new record is built and applied to a copy outside the exclusion; the commit
        // stores the read values into the current record (so that what the file leaves alone
        // keeps any value the audio thread gave it meanwhile) and makes the build current.
        Writing writing(*instrument);
        ProgramRecord record = copyCurrentRecord(*instrument);
        for (int i = 0; i < lineCount; ++i) storeLine(record, i, parsed[i]);
        ProgramBuild build;
        planCurrentProgram(*instrument, record, build);
        {
            EngineChange commit(instrument->busy);
            for (int i = 0; i < lineCount; ++i) storeLine(*instrument->engine->program, i, parsed[i]);
            commitProgram(*instrument->engine, build);
        }
    }
    std::fclose(file);
    return loaded;
}

}  // namespace fennomar
