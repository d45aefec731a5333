// The message object for hosts that do not make one: an id and an attribute list of integers,
// floats, strings and binary blocks, each kept by value. UI thread only.
#include "vst3/message.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "vst3/ref_counted.h"

namespace fennomar::vst3 {

using namespace Steinberg;

namespace {

// One named value. Only the member that belongs to kind carries meaning; strings and binary blocks
// share bytes.
struct Attribute {
    enum Kind { Int, Float, String, Binary } kind = Int;
    std::string id;
    int64 integer = 0;
    double real = 0.0;
    std::vector<uint8_t> bytes;  // a string's characters with their zero, or the binary block
};

// Message and attribute list are one object, so a single reference count covers both. An id names
// at most one attribute: setting it again replaces the old value, even one of another kind.
class Message : public RefCounted<Vst::IMessage, Vst::IAttributeList> {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        // Both bases lead to FUnknown, so the path through IMessage is named. It also gives every
        // FUnknown query the same pointer, which hosts may compare for identity.
        if (offerInterface<FUnknown, Vst::IMessage>(this, iid, object) ||
            offerInterface<Vst::IMessage>(this, iid, object) || offerInterface<Vst::IAttributeList>(this, iid, object))
            return kResultOk;
        *object = nullptr;
        return kNoInterface;
    }

    // The pointer refers to the stored text and holds only until the next setMessageID or the end
    // of the message.
    FIDString PLUGIN_API getMessageID() override { return id_.c_str(); }
    void PLUGIN_API setMessageID(FIDString id) override {
        try {
            id_ = id != nullptr ? id : "";
        } catch (...) {
            // When copying runs out of memory the id ends up empty, not left at its former text.
            id_.clear();
        }
    }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    tresult PLUGIN_API setInt(AttrID id, int64 value) override {
        Attribute* a = slot(id, Attribute::Int);
        if (a == nullptr) return kOutOfMemory;
        a->integer = value;
        return kResultOk;
    }
    tresult PLUGIN_API getInt(AttrID id, int64& value) override {
        const Attribute* a = find(id, Attribute::Int);
        if (a == nullptr) return kResultFalse;
        value = a->integer;
        return kResultOk;
    }
    tresult PLUGIN_API setFloat(AttrID id, double value) override {
        Attribute* a = slot(id, Attribute::Float);
        if (a == nullptr) return kOutOfMemory;
        a->real = value;
        return kResultOk;
    }
    tresult PLUGIN_API getFloat(AttrID id, double& value) override {
        const Attribute* a = find(id, Attribute::Float);
        if (a == nullptr) return kResultFalse;
        value = a->real;
        return kResultOk;
    }
    tresult PLUGIN_API setString(AttrID id, const Vst::TChar* string) override {
        if (string == nullptr) return kInvalidArgument;
        size_t length = 0;
        while (string[length] != 0) ++length;
        // The terminating zero is stored too: two characters take (2 + 1) * 2 = 6 bytes.
        return store(id, Attribute::String, string, (length + 1) * sizeof(Vst::TChar));
    }
    tresult PLUGIN_API getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) override {
        const Attribute* a = find(id, Attribute::String);
        if (a == nullptr || string == nullptr || sizeInBytes < sizeof(Vst::TChar)) return kResultFalse;
        // The caller's size is in bytes and may be odd, so it is rounded down to whole characters.
        // With 6 bytes stored and room for 5, 4 are copied.
        const size_t size = std::min<size_t>(a->bytes.size(), sizeInBytes / sizeof(Vst::TChar) * sizeof(Vst::TChar));
        std::memcpy(string, a->bytes.data(), size);
        // The last copied character becomes the terminator. In a full copy that rewrites the
        // stored zero; in a cut one it gives up a character, so "ab" read into 4 bytes comes back
        // as "a".
        string[size / sizeof(Vst::TChar) - 1] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override {
        // Null data with size 0 is accepted and stored as an empty block.
        if (data == nullptr && sizeInBytes > 0) return kInvalidArgument;
        return store(id, Attribute::Binary, data, sizeInBytes);
    }
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override {
        const Attribute* a = find(id, Attribute::Binary);
        if (a == nullptr) return kResultFalse;
        // The caller gets a view of the stored bytes, not a copy. It ends when this id is set
        // again or the message is destroyed.
        data = a->bytes.data();
        sizeInBytes = static_cast<uint32>(a->bytes.size());
        return kResultOk;
    }

private:
    // Kind has to match as well as id, so asking for an integer stored as a float finds nothing.
    const Attribute* find(AttrID id, Attribute::Kind kind) const {
        if (id == nullptr) return nullptr;
        for (const Attribute& a : attributes_)
            if (a.kind == kind && a.id == id) return &a;
        return nullptr;
    }

    // The attribute id as kind, made or emptied; null when id is null or memory runs out.
    Attribute* slot(AttrID id, Attribute::Kind kind) {
        if (id == nullptr) return nullptr;
        try {
            // The replacement is completed before the list is touched, so running out of memory
            // while copying the id leaves the existing attributes as they were.
            Attribute fresh;
            fresh.kind = kind;
            fresh.id = id;
            // The search ignores kind on purpose: matching it would let one id hold several
            // attributes.
            for (Attribute& a : attributes_)
                if (a.id == id) {
                    a = std::move(fresh);
                    return &a;
                }
            // Appending may move the other attributes, so a pointer returned by slot is good only
            // until the next call.
            attributes_.push_back(std::move(fresh));
            return &attributes_.back();
        } catch (...) {
            return nullptr;
        }
    }

    tresult store(AttrID id, Attribute::Kind kind, const void* data, size_t size) {
        Attribute* a = slot(id, kind);
        // slot returns null for two reasons; looking at id again tells a bad argument from
        // exhausted memory.
        if (a == nullptr) return id == nullptr ? kInvalidArgument : kOutOfMemory;
        try {
            const auto* bytes = static_cast<const uint8_t*>(data);
            a->bytes.assign(bytes, bytes + size);
        } catch (...) {
            return kOutOfMemory;
        }
        return kResultOk;
    }

    std::string id_;
    std::vector<Attribute> attributes_;
};

}  // namespace

// Asks the host first and falls back to Message when there is no host, the call fails, or it
// succeeds with a null object. Either way the caller owns one reference and must release it.
Vst::IMessage* createMessage(Vst::IHostApplication* host) {
    if (host != nullptr) {
        // createInstance takes plain TUID arrays, so the id is copied out. A message is requested
        // with its interface id as the class id too.
        TUID cid;
        TUID iid;
        Vst::IMessage::iid.toTUID(cid);
        Vst::IMessage::iid.toTUID(iid);
        void* object = nullptr;
        if (host->createInstance(cid, iid, &object) == kResultOk && object != nullptr)
            return static_cast<Vst::IMessage*>(object);
    }
    return new (std::nothrow) Message;
}

}  // namespace fennomar::vst3
