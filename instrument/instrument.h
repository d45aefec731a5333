// The record that holds everything particular to this instrument: its description, the
// per-channel MIDI state, the parameter values, the editor's geometry and control list,
// and the owned tone engine. Plain data: no host-interface or window-system types.
#pragma once

#include <atomic>
#include <cstdint>

#include "controls/control_node.h"
#include "engine/channel_state.h"
#include "instrument/busy_flags.h"
#include "tone/parameter_application.h"
#include "tone/program_application.h"
#include "tone/tone_engine.h"

namespace fennomar {

constexpr int kPathLength = 260;
constexpr int kParamTextSize = 12;  // paramText writes at most 11 characters and a zero

// featureFlags bits.
constexpr uint32_t kReceivesVstEvents = 1u << 0;
constexpr uint32_t kReceivesVstMidiEvent = 1u << 1;
constexpr uint32_t kHasEditorFeature = 1u << 2;

struct Instrument;
using ControlEventCallback = void (*)(Instrument* instrument, int32_t id, uint32_t message);

struct Instrument {
    int32_t uniqueId;
    int32_t version;        // vendor version, 301
    uint32_t featureFlags;  // kReceivesVstEvents | kReceivesVstMidiEvent | kHasEditorFeature
    int32_t numPrograms;
    int32_t numParams;
    int32_t currentProgram;
    uint8_t numInputs;
    uint8_t numOutputs;
    uint8_t vendorLength;
    uint8_t productLength;
    uint8_t paramTextLength;
    uint8_t isSynth;
    uint8_t usesChunks;
    char* modulePath;              // the process-wide library path
    char scratchText[1024];        // parameter texts that nobody shows
    char dropPath[kPathLength];    // path of a file dropped on the editor
    const char* const* nameTable;  // effect name, vendor, product, then name and label per parameter
    float sampleRate;              // Hz
    int32_t maxSubBlock;           // largest sub-block given to renderBlock
    ChannelState channels[kChannelCount];
    std::atomic<float> paramValues[kParamCount];  // normalised values as the host sees them
    ToneEngine* engine;                           // owned
    uint32_t lineColour;                          // editor outline colour (COLORREF)
    uint32_t backColour;                          // editor background colour
    void* editorWindow;                           // the editor's window while it is open
    int32_t editorWidth;                          // layout units
    int32_t editorHeight;
    float editorScale;      // pixels per layout unit
    ControlNode* controls;  // head of the control list
    ControlEventCallback onControlEvent;
    int32_t fullRedraw;  // full repaints still owed to the editor
    BusyFlags* busy;     // the effect's exclusion flags, for engine changes made here
    // Parameter changes handed to the writer that builds while they came in: bit i of
    // postedParams says that postedValues[i] waits to be applied (Parameter changes below).
    std::atomic<float> postedValues[kParamCount];
    std::atomic<uint32_t> postedParams;
    // Raised by every change that an open editor should show (a marked knob, an owed full
    // repaint); the editor's view looks at it once a frame. Any thread, the audio thread
    // included: an atomic add, no lock and no system call.
    std::atomic<uint32_t> editorChanges;
};

// String-table entries.
constexpr int kNameEntry = 0;
constexpr int kVendorEntry = 1;
constexpr int kProductEntry = 2;
constexpr int paramNameEntry(int i) { return 3 + 2 * i; }
constexpr int paramLabelEntry(int i) { return 4 + 2 * i; }

extern const char* const kStringTable[];

// Zeroes the record and gives it the effect's defaults, before initInstrument: the base's
// rate and block size, one input and output, text lengths, event features, channel
// defaults, the 512 x 256 editor preset.
void setInstrumentDefaults(Instrument& instrument, float sampleRate, int32_t maxSubBlock, char* modulePath);

// Description, tone engine, string table and factory bank. Called once by the effect's
// constructor after it has zeroed the record and set its defaults.
void initInstrument(Instrument& instrument);

// Releases the engine's tables and the engine (effect destruction).
void releaseInstrument(Instrument& instrument);

// Writers. Engine changes come from more than one thread: the host's user-interface thread,
// its audio thread between blocks (parameter automation), the editor. One writer at a time
// builds (BusyFlags::writing): it plans outside the engine exclusion and raises editorBusy
// only for the commit. beginWriting waits, yielding, for the writer before it; endWriting
// first applies the parameter changes that were handed over meanwhile. Writers that change
// the engine from here (setupSampleRate, applyProgram, the developer file) expect the caller
// to hold the writing; parameter changes never wait for it.
void beginWriting(Instrument& instrument);
void endWriting(Instrument& instrument);

class Writing {
public:
    explicit Writing(Instrument& instrument) : instrument_(instrument) { beginWriting(instrument_); }
    ~Writing() { endWriting(instrument_); }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    Instrument& instrument_;
};

// The operations below adapt the instrument to the tone engine and the voice engine; each
// does nothing (renderBlock: silence) while the engine is absent.

// Rebuilds every rate-dependent table and re-applies the current program, all outside the
// exclusion; the commit (which also stores sampleRate in the instrument) runs under it.
void setupSampleRate(Instrument& instrument, float sampleRate);

// Makes bank entry index current (negative: re-apply the current one) and derives waves,
// filters, scanner and level delay into the storage that the rate's set-up prepared: it
// allocates nothing, so the audio thread may select programs. Does nothing when index equals
// currentProgram.
void applyProgram(Instrument& instrument, int32_t index);

// Plans what applying record as the current program derives (into the engine's spare
// storage), for a writer that commits it together with its own change of the current record:
// commitProgram under the exclusion.
void planCurrentProgram(Instrument& instrument, const ProgramRecord& record, ProgramBuild& build);

// A copy of the current program's record, taken under the exclusion (the audio thread writes
// two of its bytes, controllers 20 and 21).
ProgramRecord copyCurrentRecord(Instrument& instrument);

// Parameter changes: converts a normalised value into the engine's unit and applies it. Any
// thread, and it never waits: when another writer builds, the change is handed to it
// (postedValues) and applied before that writer finishes; otherwise this call becomes the
// writer and applies it at once. Allocates nothing.
void applyParameter(Instrument& instrument, uint32_t index, float value);

// Writes the display text of parameter index (at most 11 characters) and returns its
// normalised value, limited to 0..1; 0.0 and an unchanged text for an index outside 0..5. A
// null text: the value alone.
// Takes no flag: the values it reads are shared fields, so any thread may call it while
// writers run.
float paramText(const Instrument& instrument, int32_t index, char* text);

// Writes the display text that parameter index would show at value (0..1), as paramText
// shows it once the value is applied; "" for an index outside 0..5 or without an engine.
// Changes nothing; the caller keeps the writers away (it reads the filters' designs).
void paramTextAt(const Instrument& instrument, int32_t index, float value, char* text);

// Applies one MIDI event (kind = status without channel bits). Audio thread only.
int handleMidi(Instrument& instrument, int16_t kind, int16_t value1, int16_t value2);

// Renders one sub-block of at most maxSubBlock frames into outputs[0] and outputs[1].
int renderBlock(Instrument& instrument, float* const* outputs, int32_t frames);

}  // namespace fennomar
