/*
 * Implements the host-side objects a VST 3 plug-in calls into: streams, event and parameter lists,
 * the edit handler, connection proxies, messages and the frame around its view. Most are plain
 * containers that the host fills or inspects directly while the plug-in sees only the interface.
 * Messages differ: HostApplication makes them on request and their reference count decides when
 * they die. On Linux, PlugFrame also serves as a run loop, but handlers and timers run only when
 * the host calls dispatch.
 */
#include "host/vst3_host_objects.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if SMTG_OS_LINUX
#include <poll.h>
#endif

namespace fennomar::host::vst3 {

using namespace Steinberg;

namespace {

// Shared queryInterface for objects with one main interface. The cast to Interface comes before
// the store because the caller reads the void pointer back as exactly that type. Success adds a
// reference that the caller must release; failure stores null.
template <class Interface, class Self>
tresult answer(Self* self, const TUID iid, void** object) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
        *object = static_cast<Interface*>(self);
        self->addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

// A host's message: its id and attributes, each kind in a map of its own.
class HostMessage final : public Vst::IMessage, public Vst::IAttributeList {
public:
    virtual ~HostMessage() = default;
    uint32 PLUGIN_API addRef() override { return ++references_; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --references_;
        if (left == 0) delete this;
        return left;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        // The attribute list is a second base at another address, so it needs its own cast.
        // FUnknown is answered through IMessage below, which gives the object one consistent
        // identity.
        if (FUnknownPrivate::iidEqual(iid, Vst::IAttributeList::iid)) {
            *object = static_cast<Vst::IAttributeList*>(this);
            addRef();
            return kResultOk;
        }
        return answer<Vst::IMessage>(this, iid, object);
    }

    FIDString PLUGIN_API getMessageID() override { return id_.c_str(); }
    void PLUGIN_API setMessageID(FIDString id) override { id_ = id != nullptr ? id : ""; }
    // No reference is added, so the list is valid only as long as the message and the caller does
    // not release it.
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    tresult PLUGIN_API setInt(AttrID id, int64 value) override { return put(integers_, id, value); }
    tresult PLUGIN_API getInt(AttrID id, int64& value) override { return get(integers_, id, value); }
    tresult PLUGIN_API setFloat(AttrID id, double value) override { return put(reals_, id, value); }
    tresult PLUGIN_API getFloat(AttrID id, double& value) override { return get(reals_, id, value); }
    tresult PLUGIN_API setString(AttrID id, const Vst::TChar* string) override {
        if (string == nullptr) return kInvalidArgument;
        return put(strings_, id, std::u16string(reinterpret_cast<const char16_t*>(string)));
    }
    tresult PLUGIN_API getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) override {
        std::u16string text;
        // The size is in bytes but the text in 16-bit units. 8 bytes give room for 4 units, so at
        // most 3 characters and the closing zero are copied and longer text is cut. A size of 0 or
        // 1 leaves no room even for the zero and gives kResultFalse.
        const size_t room = sizeInBytes / sizeof(Vst::TChar);
        if (string == nullptr || room == 0 || get(strings_, id, text) != kResultOk) return kResultFalse;
        const size_t count = std::min(text.size(), room - 1);
        std::memcpy(string, text.data(), count * sizeof(Vst::TChar));
        string[count] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override {
        if (data == nullptr && sizeInBytes > 0) return kInvalidArgument;
        const auto* bytes = static_cast<const uint8_t*>(data);
        return put(blocks_, id, std::vector<uint8_t>(bytes, bytes + sizeInBytes));
    }
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override {
        if (id == nullptr) return kInvalidArgument;
        const auto found = blocks_.find(id);
        if (found == blocks_.end()) return kResultFalse;
        // Hands out a pointer into the message's own storage, not a copy. It holds until the same
        // id is set again or the message is deleted.
        data = found->second.data();
        sizeInBytes = static_cast<uint32>(found->second.size());
        return kResultOk;
    }

private:
    // Setting an id again replaces its value. Each kind has its own map, so one id can hold an
    // integer and a string side by side.
    template <class Value>
    static tresult put(std::map<std::string, Value>& values, AttrID id, Value value) {
        if (id == nullptr) return kInvalidArgument;
        values[id] = std::move(value);
        return kResultOk;
    }
    template <class Value>
    static tresult get(const std::map<std::string, Value>& values, AttrID id, Value& value) {
        if (id == nullptr) return kInvalidArgument;
        const auto found = values.find(id);
        // An unknown id leaves the caller's value untouched.
        if (found == values.end()) return kResultFalse;
        value = found->second;
        return kResultOk;
    }

    // Starts at 1 for the reference held by whoever made the message.
    std::atomic<uint32> references_{1};
    std::string id_;
    std::map<std::string, int64> integers_;
    std::map<std::string, double> reals_;
    std::map<std::string, std::u16string> strings_;
    std::map<std::string, std::vector<uint8_t>> blocks_;
};

}  // namespace

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** object) {
    return answer<IBStream>(this, iid, object);
}

// A short read still succeeds: with 10 bytes and the position at 8, asking for 4 copies 2 and
// reports 2. At or past the end it reports 0, so the reader has to look at the count rather than
// the result.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytes < 0) return kInvalidArgument;
    const size_t available = position < bytes.size() ? bytes.size() - position : 0;
    const size_t count = std::min(available, static_cast<size_t>(numBytes));
    if (count > 0) std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytes < 0) return kInvalidArgument;
    const auto* data = static_cast<const uint8_t*>(buffer);
    // Overwrites in place and grows only when needed: 4 bytes at position 6 of an 8-byte stream
    // make it 10 long. If seek went past the end, the gap is filled with zeros.
    if (bytes.size() < position + static_cast<size_t>(numBytes)) bytes.resize(position + static_cast<size_t>(numBytes));
    std::memcpy(bytes.data() + position, data, static_cast<size_t>(numBytes));
    position += static_cast<size_t>(numBytes);
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

// Modes other than current and end count from the start. With 10 bytes, kIBSeekEnd and -3 give
// position 7. A target before the start is refused and leaves the position alone; one past the end
// is allowed.
tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    if (mode == kIBSeekCur) base = static_cast<int64>(position);
    if (mode == kIBSeekEnd) base = static_cast<int64>(bytes.size());
    if (base + pos < 0) return kInvalidArgument;
    position = static_cast<size_t>(base + pos);
    if (result != nullptr) *result = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** object) {
    return answer<Vst::IEventList>(this, iid, object);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Vst::Event& e) {
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& e) {
    events.push_back(e);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** object) {
    return answer<Vst::IParamValueQueue>(this, iid, object);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    sampleOffset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
}

// Appends without sorting by offset or merging equal offsets; index receives the place of the new
// point.
tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
    index = getPointCount();
    points.emplace_back(sampleOffset, value);
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** object) {
    return answer<Vst::IParameterChanges>(this, iid, object);
}

// Only the first used queues belong to the current block; those behind them are spares from
// earlier blocks and stay hidden.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || static_cast<size_t>(index) >= used) return nullptr;
    return &queues[static_cast<size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
    // One queue per parameter: an id already in use gets its existing queue back. The search stops
    // at used, so an old id left in a spare queue cannot match.
    for (size_t q = 0; q < used; ++q)
        if (queues[q].id == id) {
            index = static_cast<int32>(q);
            return &queues[q];
        }
    // Takes a spare queue when there is one and adds a new one only when all are in use.
    if (used == queues.size()) queues.emplace_back();
    ParamValueQueue& queue = queues[used];
    queue.id = id;
    queue.points.clear();
    index = static_cast<int32>(used++);
    return &queue;
}

// Keeps the queue objects and resets only the count, so later blocks can reuse them.
void ParameterChanges::clear() {
    for (ParamValueQueue& queue : queues) queue.points.clear();
    used = 0;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** object) {
    return answer<Vst::IComponentHandler>(this, iid, object);
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID id) {
    // Edits are logged in call order under one letter each: b, p, e, and r for a restart. The
    // value means nothing for b and e.
    records.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
    records.push_back({'p', id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID id) {
    records.push_back({'e', id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags) {
    // The flags travel in the value field; a double holds every int32 exactly. There is no
    // parameter, so the id is 0.
    records.push_back({'r', 0, static_cast<double>(flags)});
    return kResultOk;
}

tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** object) {
    return answer<Vst::IConnectionPoint>(this, iid, object);
}

// Keeps nothing of the other side: where messages go is decided by destination alone, which the
// host sets itself.
tresult PLUGIN_API ConnectionProxy::connect(Vst::IConnectionPoint* other) {
    return other != nullptr ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API ConnectionProxy::disconnect(Vst::IConnectionPoint* /*other*/) { return kResultOk; }

tresult PLUGIN_API ConnectionProxy::notify(Vst::IMessage* message) {
    if (destination == nullptr || message == nullptr) return kResultFalse;
    // Counts messages handed on, whatever the destination answers; those refused above are not
    // counted.
    ++passed;
    return destination->notify(message);
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** object) {
    return answer<Vst::IHostApplication>(this, iid, object);
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 name) {
    const char* text = "Fennomar test host";
    size_t i = 0;
    // The 18 characters and the closing zero fit well within the 128 units of a String128.
    for (; text[i] != 0; ++i) name[i] = static_cast<char16>(text[i]);
    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // Messages are the only class made here, and clearing makesMessages turns this into a host
    // that cannot make even those.
    if (!makesMessages || !FUnknownPrivate::iidEqual(cid, Vst::IMessage::iid)) return kNotImplemented;
    auto* message = new HostMessage;
    const tresult result = message->queryInterface(iid, obj);
    // The new message holds 1 reference and a successful query makes it 2, so this release leaves
    // the caller's 1. After a failed query it drops to 0 and deletes the message.
    message->release();
    if (result == kResultOk) ++messagesMade;
    return result;
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** object) {
#if SMTG_OS_LINUX
    // The run loop is offered only while runLoop is set, so the same frame can also stand for a
    // host without one.
    if (runLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *object = static_cast<Linux::IRunLoop*>(this);
        addRef();
        return kResultOk;
    }
#endif
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        *object = static_cast<IPlugFrame*>(this);
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

// Counts the request and accepts it; neither the view nor a window is touched.
tresult PLUGIN_API PlugFrame::resizeView(IPlugView* /*view*/, ViewRect* /*newSize*/) {
    ++resizes;
    return kResultOk;
}

#if SMTG_OS_LINUX
tresult PLUGIN_API PlugFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr) return kInvalidArgument;
    handlers.emplace_back(handler, fd);
    return kResultOk;
}

tresult PLUGIN_API PlugFrame::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto before = handlers.size();
    // Removes every entry of this handler, whatever its descriptor, so one call undoes several
    // registrations. When nothing was removed the answer is kInvalidArgument.
    std::erase_if(handlers, [handler](const auto& entry) { return entry.first == handler; });
    return handlers.size() < before ? kResultOk : kInvalidArgument;
}

// The interval is ignored: a registered timer fires once per dispatch, so the host's calling rate
// sets the pace.
tresult PLUGIN_API PlugFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval /*milliseconds*/) {
    if (handler == nullptr) return kInvalidArgument;
    timers.push_back(handler);
    return kResultOk;
}

tresult PLUGIN_API PlugFrame::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto before = timers.size();
    std::erase(timers, handler);
    return timers.size() < before ? kResultOk : kInvalidArgument;
}

void PlugFrame::dispatch() {
    // Loops over a copy, because a handler may register or unregister from inside its callback and
    // change the list. A handler added that way waits for the next dispatch.
    for (const auto& [handler, fd] : std::vector(handlers)) {
        pollfd entry{fd, POLLIN, 0};
        // A timeout of 0 makes poll return at once. A result above 0 also covers a hang-up or
        // error on the descriptor, so the handler is called for those too.
        if (poll(&entry, 1, 0) > 0) handler->onFDIsSet(fd);
    }
    // This copy is taken after the descriptor handlers ran, so a timer they registered already
    // fires in this pass.
    for (Linux::ITimerHandler* timer : std::vector(timers)) timer->onTimer();
}
#endif

// Keeps ASCII and turns every other 16-bit unit into one '?', so a character stored as a surrogate
// pair becomes two. Null gives an empty string.
std::string narrow(const char16* text) {
    std::string out;
    if (text != nullptr)
        for (size_t i = 0; text[i] != 0; ++i) out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
    return out;
}

}  // namespace fennomar::host::vst3
