// What a VST 3 host hands to a plug-in: streams, event lists, parameter changes, the
// component handler that records edits, the host application and the editor's frame with a
// run loop (Linux). Plain single-threaded implementations for tests, tools and benchmarks.
#pragma once

#include <atomic>
#include <deque>
#include <cstdint>
#include <string>
#include <vector>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace fennomar::host::vst3 {

// Reference counting for objects that live on the host's stack or in its members: the count
// is kept for checks, the object is never deleted by release.
template <class... Interfaces>
class HostObject : public Interfaces... {
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }
    std::atomic<Steinberg::uint32> references{1};
};

class MemoryStream : public HostObject<Steinberg::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> data) : bytes(std::move(data)) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    std::vector<uint8_t> bytes;
    size_t position = 0;
};

class EventList : public HostObject<Steinberg::Vst::IEventList> {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    std::vector<Steinberg::Vst::Event> events;
};

class ParamValueQueue : public HostObject<Steinberg::Vst::IParamValueQueue> {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::Vst::ParamID id = 0;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges> {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(used); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;
    // Empties every queue, keeping their storage.
    void clear();

    std::deque<ParamValueQueue> queues;  // stable addresses: the plug-in holds queue pointers
    size_t used = 0;
};

// A host's proxy for one end of the connection between component and controller: what the
// other end sends it is passed on to destination, counted.
class ConnectionProxy : public HostObject<Steinberg::Vst::IConnectionPoint> {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    Steinberg::Vst::IConnectionPoint* destination = nullptr;
    int passed = 0;
};

// One call of the plug-in to the component handler.
struct EditRecord {
    char kind;  // 'b' beginEdit, 'p' performEdit, 'e' endEdit, 'r' restartComponent
    Steinberg::Vst::ParamID id;
    double value;  // performEdit's value; restartComponent's flags
};

class ComponentHandler : public HostObject<Steinberg::Vst::IComponentHandler> {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    std::vector<EditRecord> records;
};

// createInstance makes messages (IMessage with its attribute list, deleted with their last
// reference) while makesMessages is true, counting them, as hosts do for the messages between
// a component and its controller; nothing else.
class HostApplication : public HostObject<Steinberg::Vst::IHostApplication> {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    bool makesMessages = true;
    int messagesMade = 0;
};

// The editor's frame. On Linux it offers a run loop (unless runLoop is false) that records the
// plug-in's event handlers and timers; dispatch() calls them as a host's loop would.
class PlugFrame : public HostObject<Steinberg::IPlugFrame
#if SMTG_OS_LINUX
                                    ,
                                    Steinberg::Linux::IRunLoop
#endif
                                    > {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
#if SMTG_OS_LINUX
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    // Calls every event handler whose descriptor is readable and every timer once.
    void dispatch();

    std::vector<std::pair<Steinberg::Linux::IEventHandler*, int>> handlers;
    std::vector<Steinberg::Linux::ITimerHandler*> timers;
#endif
    bool runLoop = true;
    int resizes = 0;
};

// A 16-bit host string as ASCII ('?' for anything else).
std::string narrow(const Steinberg::char16* text);

}  // namespace fennomar::host::vst3
