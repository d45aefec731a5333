// The edit controller: parameter list and texts, host changes, state, MIDI mapping, programs.
#include "vst3/controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/editor_hooks.h"
#include "vst3/message.h"
#include "vst3/plug_view.h"
#include "vst3/state_format.h"
#include "vst3/stream_io.h"
#include "vst3/text16.h"

namespace fennomar::vst3 {

using namespace Steinberg;

namespace {

// The controller's cores never render: at rate 0 they build no tables.
constexpr float kNoRate = 0.0f;
// What the hidden parameters show before any MIDI arrives: the channel's resting state (the
// bend centred, full volume and expression, the pan centred), 0 for the rest.
double restingValue(int32_t kind) {
    switch (kMappedControllers[kind]) {
    case Vst::kPitchBend: return 0.5;
    case 7:
    case 11: return 1.0;
    case 10: return 63.0 / 127.0;
    default: return 0.0;
    }
}

// Instrument parameter ids are the core's own parameter indexes, so the code casts between the two
// without a table.
bool isInstrumentParam(Vst::ParamID id) { return id < static_cast<Vst::ParamID>(kInstrumentParams); }

// The sink functions are plain functions, so the controller travels as the context pointer that
// the constructor stores in the core's editSink.
void sinkBegin(void* context, int32_t index) { static_cast<Controller*>(context)->beginEditorEdit(index); }
void sinkPerform(void* context, int32_t index, float value) {
    static_cast<Controller*>(context)->performEditorEdit(index, value);
}
void sinkEnd(void* context, int32_t index) { static_cast<Controller*>(context)->endEditorEdit(index); }
void sinkRecord(void* context) { static_cast<Controller*>(context)->sendCurrentRecord(); }

}  // namespace

// The order matters: the core must be initialised before its sink is set, and its values are read
// into defaults_ before the host can change them.
Controller::Controller() {
    initPlugin(core_, kNoRate, 1);
    core_.editSink = EditSink{this, sinkBegin, sinkPerform, sinkEnd, sinkRecord};
    // Running, so that the MIDI messages of the mapped controllers reach its core.
    resumePlugin(core_);
    // A new instance's values, whatever the host selects later.
    for (int32_t index = 0; index < kParamCount; ++index) defaults_[index] = paramValue(core_, index, nullptr);
    // One slot for each pair of channel and kind, at channel * kMappedKinds + kind.
    // getParameterInfo, getParamNormalized and setParamNormalized use the same index.
    for (int32_t channel = 0; channel < kMidiChannels; ++channel)
        for (int32_t kind = 0; kind < kMappedKinds; ++kind)
            midiValues_[channel * kMappedKinds + kind] = restingValue(kind);
}

// The pointers are still set if the host did not call terminate, which clears them after
// releasing, so neither reference is released twice.
Controller::~Controller() {
    releasePlugin(core_);
    if (handler_ != nullptr) handler_->release();
    if (host_ != nullptr) host_->release();
}

// FUnknown and IPluginBase go through the IEditController base. This gives one fixed pointer for
// FUnknown, which COM-style identity comparison needs.
tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    if (offerInterface<FUnknown, Vst::IEditController>(this, iid, object) ||
        offerInterface<IPluginBase, Vst::IEditController>(this, iid, object) ||
        offerInterface<Vst::IEditController>(this, iid, object) ||
        offerInterface<Vst::IMidiMapping>(this, iid, object) || offerInterface<Vst::IUnitInfo>(this, iid, object) ||
        offerInterface<Vst::IConnectionPoint>(this, iid, object))
        return kResultOk;
    *object = nullptr;
    return kNoInterface;
}

// A repeated call first drops the host kept from the previous one. A successful queryInterface
// hands over a reference, which terminate or the destructor gives back; a context without
// IHostApplication leaves host_ null.
tresult PLUGIN_API Controller::initialize(FUnknown* context) {
    if (host_ != nullptr) host_->release();
    host_ = nullptr;
    void* host = nullptr;
    if (context != nullptr && context->queryInterface(Vst::IHostApplication::iid, &host) == kResultOk)
        host_ = static_cast<Vst::IHostApplication*>(host);
    return kResultOk;
}

// Lets go of the host's objects but keeps the core, which the destructor releases. The null checks
// elsewhere make later edits skip the handler.
tresult PLUGIN_API Controller::terminate() {
    if (handler_ != nullptr) handler_->release();
    handler_ = nullptr;
    if (host_ != nullptr) host_->release();
    host_ = nullptr;
    return kResultOk;
}

// Uses the same loader as the component's setState, so one stream brings both cores to the same
// programs and values.
tresult PLUGIN_API Controller::setComponentState(IBStream* state) { return loadState(core_, state); }

// Everything the controller shows comes from the component's state.
tresult PLUGIN_API Controller::setState(IBStream* /*state*/) { return kResultOk; }
tresult PLUGIN_API Controller::getState(IBStream* /*state*/) { return kResultOk; }

int32 PLUGIN_API Controller::getParameterCount() { return kParameterCount; }

// paramIndex is a position in the list, while the other parameter methods take an id. The id found
// for the position selects one of three forms: instrument parameter, program selector or hidden
// MIDI parameter.
tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= kParameterCount) return kInvalidArgument;
    // Fields not set below stay zero; for an instrument parameter, a stepCount of 0 means a
    // continuous value.
    std::memset(&info, 0, sizeof info);
    info.id = parameterIdAt(paramIndex);
    info.unitId = Vst::kRootUnitId;
    if (isInstrumentParam(info.id)) {
        const auto index = static_cast<int32_t>(info.id);
        copyText16(paramName(core_, index), info.title, 128);
        copyText16(paramName(core_, index), info.shortTitle, 128);
        copyText16(paramLabel(core_, index), info.units, 128);
        info.defaultNormalizedValue = defaults_[index];
        info.flags = Vst::ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    if (info.id == kProgramParamId) {
        copyText16("Program", info.title, 128);
        copyText16("Program", info.shortTitle, 128);
        info.stepCount = kProgramSteps;
        info.flags =
            Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsList | Vst::ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    int32_t channel = 0;
    int32_t kind = 0;
    // Whatever is neither an instrument parameter nor the program selector is read as a channel
    // and a kind.
    decodeMidiParam(info.id, channel, kind);
    char title[32];
    // Channels count from 0 inside and from 1 in titles: controller 7 on channel 0 becomes "CC 7
    // 1".
    if (kMappedControllers[kind] == Vst::kPitchBend)
        std::snprintf(title, sizeof title, "Pitch Bend %d", static_cast<int>(channel + 1));
    else
        std::snprintf(title, sizeof title, "CC %d %d", static_cast<int>(kMappedControllers[kind]),
                      static_cast<int>(channel + 1));
    copyText16(title, info.title, 128);
    copyText16(title, info.shortTitle, 128);
    // stepCount is one less than the number of values: 16384 bend positions give 16383, and 128
    // controller values give 127.
    info.stepCount = kMappedControllers[kind] == Vst::kPitchBend ? 16383 : 127;
    info.defaultNormalizedValue = midiValues_[channel * kMappedKinds + kind];
    info.flags = Vst::ParameterInfo::kIsHidden;
    return kResultOk;
}

// Formats the value passed in, which need not be the current one. MIDI parameters go through
// midiMessageFor, so the text shows the number that the message would carry.
tresult PLUGIN_API Controller::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                     Vst::String128 string) {
    char text[64] = {};
    int32_t channel = 0;
    int32_t kind = 0;
    if (isInstrumentParam(id)) {
        char shown[kParamTextSize] = {};
        paramTextFor(core_, static_cast<int32_t>(id), static_cast<float>(valueNormalized), shown);
        std::snprintf(text, sizeof text, "%s", shown);
    } else if (id == kProgramParamId) {
        programName(core_, programForValue(valueNormalized), text, 63);
    } else if (decodeMidiParam(id, channel, kind)) {
        uint8_t message[3];
        midiMessageFor(channel, kind, valueNormalized, message);
        // A bend is 14 bits, low seven first, shown around zero: bytes 0 and 64 give 0 + 8192 -
        // 8192 = 0, and 127 and 127 give 8191. Other messages show their third byte.
        const int value = (message[0] & 0xF0) == 0xE0 ? message[1] + 128 * message[2] - 8192 : message[2];
        std::snprintf(text, sizeof text, "%d", value);
    } else {
        return kInvalidArgument;
    }
    copyText16(text, string, 128);
    return kResultOk;
}

// The reverse of getParamStringByValue. valueNormalized is written only on success, so the host's
// variable is unchanged when the text is refused.
tresult PLUGIN_API Controller::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                     Vst::ParamValue& valueNormalized) {
    char text[64];
    copyText8(string, text, sizeof text);
    char* end = nullptr;
    // Used only for MIDI parameters below, where end == text means that no number was found.
    // Instrument and program texts are matched by their own rules.
    const long wanted = std::strtol(text, &end, 10);
    if (isInstrumentParam(id)) {
        float value = 0.0f;
        if (!paramValueFor(core_, static_cast<int32_t>(id), text, &value)) return kResultFalse;
        valueNormalized = value;
        return kResultOk;
    }
    if (id == kProgramParamId) {
        char name[64];
        // The name must match exactly, including case. If several programs share a name, the
        // lowest index wins.
        for (int32_t program = 0; program < kBankSize; ++program)
            if (programName(core_, program, name, 63) && std::strcmp(name, text) == 0) {
                valueNormalized = valueForProgram(program);
                return kResultOk;
            }
        return kResultFalse;
    }
    int32_t channel = 0;
    int32_t kind = 0;
    if (!decodeMidiParam(id, channel, kind) || end == text) return kResultFalse;
    // Typed bends run from -8192 to 8191 and are clamped: "-8192" gives 0, "0" gives 8192 / 16383,
    // about 0.50003, and "9000" gives 1.
    if (kMappedControllers[kind] == Vst::kPitchBend)
        valueNormalized = static_cast<double>(std::clamp(wanted + 8192, 0L, 16383L)) / 16383.0;
    else
        valueNormalized = static_cast<double>(std::clamp(wanted, 0L, 127L)) / 127.0;
    return kResultOk;
}

// Only the program selector has a plain scale, the program index. For other ids plain and
// normalized values are the same, and plainParamToNormalized mirrors this.
Vst::ParamValue PLUGIN_API Controller::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized) {
    if (id == kProgramParamId) return programForValue(valueNormalized);
    return valueNormalized;
}

Vst::ParamValue PLUGIN_API Controller::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue) {
    // The cast drops the fraction, so a plain value of 2.9 selects program 2.
    if (id == kProgramParamId) return valueForProgram(static_cast<int32_t>(plainValue));
    return plainValue;
}

// Instrument and program values are read from the core each time, so they follow a program change
// or a loaded state without a separate copy. An unknown id gives 0.
Vst::ParamValue PLUGIN_API Controller::getParamNormalized(Vst::ParamID id) {
    if (isInstrumentParam(id)) return paramValue(core_, static_cast<int32_t>(id), nullptr);
    if (id == kProgramParamId) return valueForProgram(currentProgram(core_));
    int32_t channel = 0;
    int32_t kind = 0;
    if (decodeMidiParam(id, channel, kind)) return midiValues_[channel * kMappedKinds + kind];
    return 0.0;
}

// Takes the host's changes into the controller's own core, so that the editor and the host's reads
// agree. It does not call performEdit, which would send the host's change back to it.
tresult PLUGIN_API Controller::setParamNormalized(Vst::ParamID id, Vst::ParamValue value) {
    if (isInstrumentParam(id)) {
        // The editor's knob follows: its control is marked by setParam, the window repaints.
        setParam(core_, static_cast<int32_t>(id), static_cast<float>(value));
        invalidateEditor(core_.instrument);
        return kResultOk;
    }
    if (id == kProgramParamId) {
        const int32_t program = programForValue(value);
        // Without this early return, each repeat of the current program would select it again and
        // ask the host to read the values once more.
        if (program == currentProgram(core_)) return kResultOk;
        selectProgram(core_, program);
        // The six parameters now hold the program's values: the host reads them again.
        if (handler_ != nullptr) handler_->restartComponent(Vst::kParamValuesChanged);
        return kResultOk;
    }
    int32_t channel = 0;
    int32_t kind = 0;
    if (!decodeMidiParam(id, channel, kind)) return kInvalidArgument;
    // Keeps the value as given, not rounded to MIDI steps, so getParamNormalized returns what the
    // host set.
    midiValues_[channel * kMappedKinds + kind] = value;
    // Controllers 20 and 21 change two of the current program's values: the controller's core
    // takes the same message (one frame of its silent engine applies it) and the host reads
    // the values again.
    uint8_t message[3];
    midiMessageFor(channel, kind, value, message);
    // The status check is needed because the second byte of a bend holds its low seven bits and
    // can also be 20 or 21. queueMidi comes last, so other messages are not queued, and nothing is
    // rendered if it fails.
    if ((message[0] & 0xF0) == 0xB0 && (message[1] == 20 || message[1] == 21) &&
        queueMidi(core_, 0, message[0], message[1], message[2])) {
        // Room for one stereo frame. Its samples are discarded; only the effect of the queued
        // message on the core matters.
        float left = 0.0f;
        float right = 0.0f;
        float* outputs[2] = {&left, &right};
        renderPlugin(core_, outputs, 2, 1);
        invalidateEditor(core_.instrument);
        if (handler_ != nullptr) handler_->restartComponent(Vst::kParamValuesChanged);
    }
    return kResultOk;
}

// Takes the new reference before dropping the old one. Null clears the handler, and the edit
// methods then do nothing.
tresult PLUGIN_API Controller::setComponentHandler(Vst::IComponentHandler* handler) {
    if (handler == handler_) return kResultOk;
    if (handler != nullptr) handler->addRef();
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    return kResultOk;
}

// Views other than the editor are refused with null. The view works on this controller's core, and
// knob edits come back through the sink functions to the component handler.
IPlugView* PLUGIN_API Controller::createView(FIDString name) {
    if (name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;
    return createPlugView(core_, static_cast<Vst::IEditController*>(this));
}

// The component has a single event input, so only bus 0 can match. kResultFalse tells the host
// that the controller has no parameter here.
tresult PLUGIN_API Controller::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                           Vst::CtrlNumber midiControllerNumber, Vst::ParamID& id) {
    if (busIndex != 0) return kResultFalse;
    return midiParamId(channel, midiControllerNumber, id) ? kResultTrue : kResultFalse;
}

int32 PLUGIN_API Controller::getUnitCount() { return 1; }

// The single unit is the root, to which getParameterInfo assigns each parameter.
tresult PLUGIN_API Controller::getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) {
    if (unitIndex != 0) return kInvalidArgument;
    info.id = Vst::kRootUnitId;
    info.parentUnitId = Vst::kNoParentUnitId;
    copyText16("Root", info.name, 128);
    // Ties the program list to the unit that holds the program selector. The id must be the one
    // that getProgramListInfo reports, or the host cannot match them.
    info.programListId = kProgramListId;
    return kResultOk;
}

int32 PLUGIN_API Controller::getProgramListCount() { return 1; }

tresult PLUGIN_API Controller::getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info) {
    if (listIndex != 0) return kInvalidArgument;
    info.id = kProgramListId;
    copyText16("Programs", info.name, 128);
    info.programCount = kBankSize;
    return kResultOk;
}

// Names come from the core, so they follow the loaded state. The list id is checked first, and an
// index that programName refuses gives kInvalidArgument.
tresult PLUGIN_API Controller::getProgramName(Vst::ProgramListID listId, int32 programIndex, Vst::String128 name) {
    char text[64];
    if (listId != kProgramListId || !programName(core_, programIndex, text, 63)) return kInvalidArgument;
    copyText16(text, name, 128);
    return kResultOk;
}

// No program attributes are offered, and attributeValue is left unwritten.
tresult PLUGIN_API Controller::getProgramInfo(Vst::ProgramListID /*listId*/, int32 /*programIndex*/,
                                              Vst::CString /*attributeId*/, Vst::String128 /*attributeValue*/) {
    return kResultFalse;
}

tresult PLUGIN_API Controller::hasProgramPitchNames(Vst::ProgramListID /*listId*/, int32 /*programIndex*/) {
    return kResultFalse;
}

// Agrees with hasProgramPitchNames, which reports that no program names its notes.
tresult PLUGIN_API Controller::getProgramPitchName(Vst::ProgramListID /*listId*/, int32 /*programIndex*/,
                                                   int16 /*midiPitch*/, Vst::String128 /*name*/) {
    return kResultFalse;
}

Vst::UnitID PLUGIN_API Controller::getSelectedUnit() { return Vst::kRootUnitId; }

// Only the root can be selected, matching the fixed answer of getSelectedUnit.
tresult PLUGIN_API Controller::selectUnit(Vst::UnitID unitId) {
    return unitId == Vst::kRootUnitId ? kResultOk : kResultFalse;
}

// With one unit, each bus and channel leads to the root, so the arguments are not checked.
tresult PLUGIN_API Controller::getUnitByBus(Vst::MediaType /*type*/, Vst::BusDirection /*dir*/, int32 /*busIndex*/,
                                            int32 /*channel*/, Vst::UnitID& unitId) {
    unitId = Vst::kRootUnitId;
    return kResultOk;
}

// Program data is not accepted through this interface; the programs arrive with the component's
// state in setComponentState.
tresult PLUGIN_API Controller::setUnitProgramData(int32 /*listOrUnitId*/, int32 /*programIndex*/, IBStream* /*data*/) {
    return kNotImplemented;
}

tresult PLUGIN_API Controller::connect(Vst::IConnectionPoint* other) { return connectPeer(peer_, other); }

tresult PLUGIN_API Controller::disconnect(Vst::IConnectionPoint* other) { return disconnectPeer(peer_, other); }

// Messages flow from the controller to the component; one coming the other way is acknowledged
// without being read.
tresult PLUGIN_API Controller::notify(Vst::IMessage* message) {
    return message != nullptr ? kResultOk : kInvalidArgument;
}

// Opens an edit gesture. The host expects begin, perform and end in this order for one id, so that
// it can record a knob movement as a single edit.
void Controller::beginEditorEdit(int32_t index) {
    if (handler_ != nullptr) handler_->beginEdit(static_cast<Vst::ParamID>(index));
}

// The float is already normalized, and goes to the host without scaling.
void Controller::performEditorEdit(int32_t index, float value) {
    if (handler_ != nullptr) handler_->performEdit(static_cast<Vst::ParamID>(index), value);
}

void Controller::endEditorEdit(int32_t index) {
    if (handler_ != nullptr) handler_->endEdit(static_cast<Vst::ParamID>(index));
}

void Controller::sendCurrentRecord() {
    void* record = nullptr;
    // The last argument limits the copy to the current program. The component accepts only one
    // record of kRecordSize bytes.
    const int32_t size = copyState(core_, &record, true);
    if (size > 0 && peer_ != nullptr) {
        // The message comes from the host application, so without a usable one nothing is sent,
        // though the host is still told to read the values again.
        Vst::IMessage* message = createMessage(host_);
        if (message != nullptr) {
            message->setMessageID(kRecordMessage);
            Vst::IAttributeList* attributes = message->getAttributes();
            if (attributes != nullptr &&
                attributes->setBinary(kRecordAttribute, record, static_cast<uint32>(size)) == kResultOk)
                peer_->notify(message);
            // Gives up this method's reference after notify has returned. The component reads the
            // record during that call and does not keep the pointer.
            message->release();
        }
    }
    // The six parameters now hold the record's values.
    if (handler_ != nullptr) handler_->restartComponent(Vst::kParamValuesChanged);
}

}  // namespace fennomar::vst3
