// The VST 2.4 binary interface: records, function types, flags and opcodes, declared from
// the interface's published layout (64-bit targets).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst {

// The first character lands in the top byte, so 'V', 's', 't', 'P' gives 0x56737450. Going through
// uint8_t stops a negative char from sign-extending and setting the bits of the bytes above it.
constexpr int32_t fourCharCode(char a, char b, char c, char d) {
    return (static_cast<int32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<int32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<int32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<int32_t>(static_cast<uint8_t>(d));
}

constexpr int32_t kEffectMagic = fourCharCode('V', 's', 't', 'P');
// The reply to effIdentify.
constexpr int32_t kIdentifyAnswer = fourCharCode('N', 'v', 'E', 'f');
constexpr int32_t kVstVersion = 2400;

// Declared ahead because the function types below take a pointer to it.
struct AEffect;

using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

// Host and plug-in, built separately, both address this record by offset, so fields may not be
// reordered, resized or removed. Padding counts too: four bytes follow magic to align dispatcher
// at 8.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // deprecated accumulating process
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    // Latency in samples, which the host can compensate for.
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;  // the plug-in's own object
    void* user;    // the host's
    // Hosts store this code to find the plug-in again, so changing it breaks saved projects.
    int32_t uniqueID;
    int32_t version;
    // Overwrites the outputs, whereas process adds to what they already hold.
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Fills bytes 136 to 191, bringing the record to its fixed size.
    char future[56];
};

static_assert(sizeof(AEffect) == 192, "AEffect is 192 bytes");
// The size check alone would miss two swapped fields of equal width; these offsets catch that.
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, numPrograms) == 40 &&
                  offsetof(AEffect, flags) == 56 && offsetof(AEffect, resvd1) == 64 &&
                  offsetof(AEffect, initialDelay) == 80 && offsetof(AEffect, ioRatio) == 92 &&
                  offsetof(AEffect, object) == 96 && offsetof(AEffect, uniqueID) == 112 &&
                  offsetof(AEffect, processReplacing) == 120 && offsetof(AEffect, future) == 136,
              "AEffect layout");

enum EffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    // Tells the host to save state through effGetChunk and effSetChunk instead of parameter by
    // parameter.
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// The first four fields are shared with the MIDI and sysex records below, so a reader checks type
// first and only then casts the pointer.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    // Sample offset of the event within the block.
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    // Loop to numEvents, not to the declared 2, and don't size a list with sizeof: three events
    // need 16 + 3 * 8 = 40 bytes, while sizeof gives 32.
    VstEvent* events[2];  // the host allocates as many as it needs
};

struct VstMidiEvent {
    int32_t type;  // kVstMidiType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    // Where char is signed, a status byte of 0x90 reads as -112, so mask with 0xFF before
    // comparing.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    int32_t type;  // kVstSysExType
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t resvd1;
    // Points at dumpBytes bytes held outside the record, so copying the record doesn't copy the
    // message.
    char* sysexDump;
    intptr_t resvd2;
};

static_assert(sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(sizeof(VstMidiSysexEvent) == 48 && offsetof(VstMidiSysexEvent, sysexDump) == 32,
              "VstMidiSysexEvent layout");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");

constexpr int32_t kVstMidiType = 1;
constexpr int32_t kVstSysExType = 6;

// Vertical comes first: top precedes left. effEditGetRect hands out a pointer to this, so the
// rectangle must outlive the call.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

static_assert(sizeof(ERect) == 8, "ERect is 8 bytes");

enum PlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Text limits, each plus the terminating zero.
constexpr int kMaxProgNameLen = 24;
// "-12.5 dB" just fits, taking nine bytes with its zero.
constexpr int kMaxParamStrLen = 8;
constexpr int kMaxVendorStrLen = 64;
constexpr int kMaxProductStrLen = 64;
constexpr int kMaxEffectNameLen = 32;

// Numbered separately from EffectOpcode: 0 is automation when sent to the host but effOpen when
// sent to the plug-in.
enum HostOpcode : int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
};

// The values are part of the binary interface and can't be renumbered. The meaning of index,
// value, ptr and opt depends on the opcode.
enum EffectOpcode : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    // The rate arrives in opt, while effSetBlockSize passes its size in value.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    // value is 0 to suspend and 1 to resume.
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    // The plug-in stores its buffer's address through ptr and returns the byte count, so the
    // buffer must remain valid after the call.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effConnectInput = 31,
    effConnectOutput = 32,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,
    effGetDestinationBuffer = 37,
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetIcon = 54,
    effSetViewPosition = 55,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

}  // namespace vst
