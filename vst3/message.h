// Messages between the controller and the component: the one the controller sends after the
// editor changed the current program's record, and a message object for hosts that make none.
#pragma once

#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

namespace fennomar::vst3 {

// The current program's record (binary attribute kRecordAttribute), for the component to
// restore as a preset of its current program.
inline constexpr const char kRecordMessage[] = "Fennomar.CurrentRecord";
inline constexpr const char kRecordAttribute[] = "record";

// A new message (one reference): the host's, made through host where it offers one, else one
// of our own with its attribute list. Null when neither can be made. Never throws.
Steinberg::Vst::IMessage* createMessage(Steinberg::Vst::IHostApplication* host);

// The other half's connection point, as connect and disconnect of either half keep it: one
// peer at a time, and only that one disconnects.
inline Steinberg::tresult connectPeer(Steinberg::Vst::IConnectionPoint*& peer,
                                      Steinberg::Vst::IConnectionPoint* other) {
    if (other == nullptr) return Steinberg::kInvalidArgument;
    if (peer != nullptr) return Steinberg::kResultFalse;
    peer = other;
    return Steinberg::kResultOk;
}

inline Steinberg::tresult disconnectPeer(Steinberg::Vst::IConnectionPoint*& peer,
                                         Steinberg::Vst::IConnectionPoint* other) {
    if (other != peer) return Steinberg::kResultFalse;
    peer = nullptr;
    return Steinberg::kResultOk;
}

}  // namespace fennomar::vst3
