/*
 * Connects the host's C record to a C++ effect object. The host calls plain functions stored in
 * AEffect; apart from the empty process slot, they find the object through the record's object
 * pointer and forward to its virtual methods. Opcodes other than effClose reach the most derived
 * dispatcher first: AudioEffectX answers the 2.x ones and passes the rest to AudioEffect. The
 * record is a member of the effect, so it lives exactly as long as the object.
 */
#include "vst/audio_effect.h"

#include <cstring>

namespace vst {

namespace {

// Host-supplied floats that carry integers (key modifiers) are converted without
// undefined behaviour.
int32_t floatArgument(float x) { return (x == x && x > -2.0e9f && x < 2.0e9f) ? static_cast<int32_t>(x) : 0; }

AudioEffect* owner(AEffect* effect) { return effect != nullptr ? static_cast<AudioEffect*>(effect->object) : nullptr; }

// The entry points that the host calls through the AEffect record. Each catches every
// exception, so that none crosses the host interface.
intptr_t dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AudioEffect* object = owner(effect);
    if (object == nullptr) return 0;
    try {
        // Closing is handled here and not in the dispatcher, because the object must not run any
        // more of its own code once deleted. The host's AEffect pointer dangles afterwards, since
        // the record is inside the object.
        if (opcode == effClose) {
            object->close();
            delete object;
            return 0;
        }
        return object->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void processEntry(AEffect* /*effect*/, float** /*inputs*/, float** /*outputs*/, int32_t /*frames*/) {}

void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    AudioEffect* object = owner(effect);
    // Without outputs the block is dropped. A null inputs pointer is passed on, so an override has
    // to cope with it.
    if (object == nullptr || outputs == nullptr) return;
    try {
        object->processReplacing(inputs, outputs, frames);
    } catch (...) {}
}

void processDoubleEntry(AEffect* effect, double** inputs, double** outputs, int32_t frames) {
    AudioEffect* object = owner(effect);
    if (object == nullptr || outputs == nullptr) return;
    try {
        object->processDoubleReplacing(inputs, outputs, frames);
    } catch (...) {}
}

void setParameterEntry(AEffect* effect, int32_t index, float value) {
    AudioEffect* object = owner(effect);
    if (object == nullptr) return;
    try {
        object->setParameter(index, value);
    } catch (...) {}
}

float getParameterEntry(AEffect* effect, int32_t index) {
    AudioEffect* object = owner(effect);
    if (object == nullptr) return 0.0f;
    try {
        return object->getParameter(index);
    } catch (...) {
        return 0.0f;
    }
}

}  // namespace

AudioEffect::AudioEffect(HostCallback host, int32_t programs, int32_t params)
    : audioMaster(host), numPrograms(programs), numParams(params) {
    // Has to come before the assignments below: it gives every field that they leave out a zero or
    // null value.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    // The counts are held twice, in the record for the host and in the members for the range check
    // of effSetProgram; a change to one must be made to the other.
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleEntry;
}

AudioEffect::~AudioEffect() {
    // The effect owns its editor. This runs after a derived effect's destructor, so the editor's
    // destructor must not use derived parts of the effect.
    delete editor;
    editor = nullptr;
}

// Takes ownership of newEditor and keeps the host's editor flag in step with the pointer; null
// clears the flag.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    if (editor != nullptr)
        cEffect.flags |= effFlagsHasEditor;
    else
        cEffect.flags &= ~effFlagsHasEditor;
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Only the text opcodes use this view of ptr. No buffer length comes with it, so overrides
    // must bound what they write.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen: open(); return 0;
    case effSetProgram:
        // The test is made on the full intptr_t, before narrowing: with 16 programs 15 is
        // selected, while 16 and -1 are ignored.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<int32_t>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
        if (text != nullptr) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text != nullptr) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text != nullptr) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text != nullptr) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text != nullptr) getParameterName(index, text);
        return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
    case effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        if (editor == nullptr || ptr == nullptr) return 0;
        // Hands out the address of a rectangle that the editor keeps, so the rectangle must
        // outlive the call.
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        if (editor == nullptr) return 0;
        return editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor != nullptr) editor->close();
        return 0;
    case effEditIdle:
        if (editor != nullptr) editor->idle();
        return 0;
    case effIdentify: return kIdentifyAnswer;
    case effGetChunk:
        if (ptr == nullptr) return 0;
        // Here ptr receives the address of the data; in effSetChunk it is the data itself and
        // value its size in bytes. A non-zero index selects a single preset.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        if (ptr == nullptr) return 0;
        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default: return 0;
    }
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        if (ptr == nullptr) return 0;
        return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        if (text == nullptr) return 0;
        return string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
        if (text == nullptr) return 0;
        return getProgramNameIndexed(static_cast<int32_t>(value), index, text) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effGetEffectName:
        if (text == nullptr) return 0;
        return getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        if (text == nullptr) return 0;
        return getVendorString(text) ? 1 : 0;
    case effGetProductString:
        if (text == nullptr) return 0;
        return getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effCanDo:
        if (text == nullptr) return 0;
        return canDo(text);
    case effGetTailSize: return getGetTailSize();
    case effGetVstVersion: return getVstVersion();
    case effGetCurrentMidiProgram: return getCurrentMidiProgram(index, ptr);
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    case effEditKeyDown:
        if (editor == nullptr) return 0;
        // The modifiers arrive in the float opt: 3.0 becomes 3, and NaN or a value of 2.0e9 or
        // more becomes 0.
        return editor->onKeyDown(index, static_cast<int32_t>(value), floatArgument(opt)) ? 1 : 0;
    case effEditKeyUp:
        if (editor == nullptr) return 0;
        return editor->onKeyUp(index, static_cast<int32_t>(value), floatArgument(opt)) ? 1 : 0;
    case effSetEditKnobMode:
        if (editor == nullptr) return 0;
        return editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

int32_t AudioEffectX::getPlugCategory() {
    // Reads the flag at the time of the call, so a derived class may set it after this base is
    // constructed.
    return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

}  // namespace vst
