// The reference count and interface lookup that every object handed to the host carries.
#pragma once

#include <atomic>

#include <pluginterfaces/base/funknown.h>

namespace fennomar::vst3 {

// A host-visible object implementing Interfaces; deleted when the last reference goes.
template <class... Interfaces>
class RefCounted : public Interfaces... {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references_; }
    Steinberg::uint32 PLUGIN_API release() override {
        const Steinberg::uint32 left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> references_{1};
};

// Answers a query for Interface (reached from self through Path, for interfaces that more
// than one base derives from) with a new reference.
template <class Interface, class Path = Interface, class Self>
bool offerInterface(Self* self, const Steinberg::TUID iid, void** object) {
    if (!Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) return false;
    *object = static_cast<Interface*>(static_cast<Path*>(self));
    self->addRef();
    return true;
}

}  // namespace fennomar::vst3
