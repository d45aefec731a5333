// What every plug-in format does the same way: the instrument with its exclusion flags, MIDI
// and parameter intake as events at frame offsets, the block driver that splits a host block
// at those offsets, program selection, parameter values and texts, state as bytes, and the
// editor's data path. A format adapter translates its host's calls into these and owns no DSP,
// program, parameter or MIDI logic of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "instrument/busy_flags.h"
#include "instrument/instrument.h"
#include "plugin/event_queue.h"
#include "plugin/voice_watch.h"

namespace fennomar {

// Where the editor's knob edits go besides the instrument: the format's host, so that its own
// controls follow and its automation records a drag; and recordChanged, after the editor
// changed the current program's record as a whole (a title click that loaded the developer
// file), for a format whose sound is made by another core. Each function may be null. Called
// on the thread that handles the editor's input.
struct EditSink {
    void* context;
    void (*beginEdit)(void* context, int32_t index);
    void (*performEdit)(void* context, int32_t index, float value);
    void (*endEdit)(void* context, int32_t index);
    void (*recordChanged)(void* context);
};

struct PluginCore {
    Instrument instrument;
    BusyFlags busy;  // audioBusy, editorBusy and the writers' writing
    MidiEventQueue eventQueue;
    std::atomic<uint8_t> engineReady{0};
    std::atomic<uint8_t> suspended{1};
    EditSink editSink{};
    // The voices' starts and ends of the last block, for formats that ask (watchVoices).
    VoiceWatch voiceWatch{};
    // What copyState hands out: a copy of the bank or of the current record, so that the host
    // can read it while the audio thread plays on. Valid until the next copyState.
    ProgramRecord stateCopy[kBankSize];
};

// The rate a core is first built for and the sub-block length it renders in, as the VST 2.4
// form's defaults: every other form starts from them, so that all render the same sub-blocks
// and give the same bits for the same input.
constexpr float kFirstSampleRate = 44100.0f;
constexpr int32_t kSubBlockFrames = 1024;

// Zeroes nothing that the caller set up: prepares the event queue, gives the instrument its
// defaults (sampleRate and maxSubBlock as the host's first ones), builds the engine, the
// factory bank and the editor's control list, and marks the core ready. The core stays
// suspended until resumePlugin. Host's thread, once.
void initPlugin(PluginCore& core, float sampleRate, int32_t maxSubBlock);

// Releases the engine and the queue. The editor, where there is one, is stopped before.
void releasePlugin(PluginCore& core);

// A rate that the engine can use: finite, above 0 and at most kMaxSampleRate; anything else is
// taken as 0 (silence, tables kept). Builds the rate's tables outside the exclusion; the same
// rate again changes nothing. Any thread but the audio thread. Returns the rate taken.
float setPluginSampleRate(PluginCore& core, float rate);

void suspendPlugin(PluginCore& core);
// Prepares the event queue (normally a no-op) and lets blocks render.
void resumePlugin(PluginCore& core);

// Event intake for the coming block, audio thread (or the thread that calls renderPlugin,
// before it). reserveEvents makes room for count more entries, growing the storage beyond the
// prepared kPreparedQueueCapacity where it must (false: no room; nothing may be queued then):
// for a host interface that grows its queue on demand. hasRoomFor tells, without growing,
// whether count more entries fit. queueMidi takes a three-byte MIDI message at a frame offset;
// queueParameter and queueProgram a parameter value or a program selection at a frame offset.
// Nothing is queued while the core is suspended or the storage is full (the queue never grows
// here); each returns whether the event was queued.
bool reserveEvents(PluginCore& core, int32_t count);
bool hasRoomFor(const PluginCore& core, int32_t count);
bool queueMidi(PluginCore& core, int32_t frameOffset, uint8_t status, uint8_t data1, uint8_t data2);
bool queueParameter(PluginCore& core, int32_t frameOffset, int32_t index, float value);
bool queueProgram(PluginCore& core, int32_t frameOffset, int32_t program);

// Renders frames into outputs[0 .. outputCount - 1] (at least the two outputs, each non-null;
// nothing is written otherwise), splitting at the queued events' offsets and applying each in turn. Frames that
// are not rendered (an engine change in progress, a suspension) are silent. Audio thread.
void renderPlugin(PluginCore& core, float* const* outputs, int32_t outputCount, int32_t frames);

// Voice changes, for formats whose hosts are told when a note's voice ends. watchVoices turns
// the recording on or off (host's thread, before processing starts; off by default, and then
// it costs one test per sub-block and event). After each renderPlugin, takeVoiceChanges copies
// at most capacity of the block's changes, in frame order, into changes and returns how many;
// *lost (may be null) gets the number the block could not record. Audio thread.
void watchVoices(PluginCore& core, bool enabled);
int32_t takeVoiceChanges(PluginCore& core, VoiceChange* changes, int32_t capacity, int32_t* lost);

// Programs. selectProgram makes bank entry program current (outside 0..15: nothing), derived
// outside the exclusion and made current under it, and asks the editor for a full repaint.
// programName copies at most maxChars characters of bank entry index's name and a zero into
// text; false (and "") for an index outside the bank or without an engine.
void selectProgram(PluginCore& core, int32_t program);
// The same for the audio thread, which never waits: false, and nothing changed, while another
// thread's writer builds (the caller tries again later). Asks the editor's views for their
// repaint through the marks they look at once a frame, not through the window system.
bool trySelectProgram(PluginCore& core, int32_t program);
int32_t currentProgram(const PluginCore& core);
bool programName(const PluginCore& core, int32_t index, char* text, int maxChars);

// Parameters. setParam applies a normalised value (never waits; the audio thread may call it)
// and marks the editor's knob of it for the next paint. paramValue writes the display text
// into text (at least kParamTextSize characters; null for none) and returns the value 0..1
// that the program holds. paramName and paramLabel: "" outside 0..5.
void setParam(PluginCore& core, int32_t index, float value);
float paramValue(PluginCore& core, int32_t index, char* text);
const char* paramName(const PluginCore& core, int32_t index);
const char* paramLabel(const PluginCore& core, int32_t index);

// Texts of values that are not applied (formats whose hosts ask for the text of any value):
// paramTextFor writes the text that parameter index shows at value (limited to 0..1) into
// text (at least kParamTextSize characters; "" outside 0..5); paramValueFor finds the
// smallest value whose text is text, false when no value shows it. Never on the audio thread.
void paramTextFor(PluginCore& core, int32_t index, float value, char* text);
bool paramValueFor(PluginCore& core, int32_t index, const char* text, float* value);

// State as bytes: the sixteen 328-byte records of the bank, or the current program's record
// alone (preset). copyState points *data at a copy and returns its size (0 without an
// engine). restoreState takes records starting at slot 0 (bank) or at the current program
// (preset); it accepts the bytes when the first record's header is valid and returns the
// number of bytes taken (0: refused, nothing changed). A new record for the current program
// is heard at once.
int32_t copyState(PluginCore& core, void** data, bool preset);
// copyState of the bank, with the current program read together with it (a program change
// may come from the audio thread meanwhile), for formats whose state holds both.
int32_t copyBankAndProgram(PluginCore& core, void** data, int32_t* program);
int32_t restoreState(PluginCore& core, const void* data, int32_t byteSize, bool preset);

// The editor's data path: a knob edit from the editor stores and applies x (within 0..1) as
// the value of control's parameter and tells the edit sink. Editor's input thread.
void beginControlEdit(PluginCore& core, int32_t index);
void editControl(PluginCore& core, ControlNode* control, float x);
void endControlEdit(PluginCore& core, int32_t index);

// The instrument's control-event callback as initPlugin installs it: the developer file on a
// title click, then the edit sink's recordChanged when the file was read. Editor's input thread.
void coreControlEvent(Instrument* instrument, int32_t id, uint32_t message);

// Writes the library's full path into buffer (at most size - 1 characters and a zero).
void fillModulePath(char* buffer, int size);

// Process-wide: the library's full path, filled by the first construction in the process
// (every later one would write the same characters while another instance may read them on
// another thread).
char* processModulePath();

}  // namespace fennomar
