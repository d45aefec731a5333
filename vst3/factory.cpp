// The plug-in factory with its two classes, and the module's entry points.
#include <cstdio>
#include <cstring>
#include <new>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include "plugin/text_copy.h"
#include "vst3/component.h"
#include "vst3/controller.h"
#include "vst3/identity.h"
#include "vst3/ref_counted.h"
#include "vst3/text16.h"

namespace fennomar::vst3 {

namespace {

using namespace Steinberg;

constexpr const char* kSubCategories = "Instrument|Synth";
constexpr int32 kClassCount = 2;

// text into a field of capacity characters, terminated within it.
void copyField(char8* out, const char* text, int capacity) { copyText(out, text, capacity - 1); }

void versionText(char8* out, size_t capacity) {
    // 301 is 3.0.1.
    const int32_t v = pluginIdentity().version;
    // For 301 this takes 301 / 100 = 3, 30 % 10 = 0 and 301 % 10 = 1. The last two parts are
    // single digits, while the first may grow: 1203 prints as 12.0.3.
    std::snprintf(out, capacity, "%d.%d.%d", static_cast<int>(v / 100), static_cast<int>(v / 10 % 10),
                  static_cast<int>(v % 10));
}

// Describes the component at index 0 and the controller at index 1, and creates either by its
// class id. It keeps no data of its own: listing and creation both read pluginIdentity(), so the
// ids a host is given are the ones createInstance compares against.
class Factory : public RefCounted<IPluginFactory2> {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (object == nullptr) return kInvalidArgument;
        if (offerInterface<FUnknown>(this, iid, object) || offerInterface<IPluginFactory>(this, iid, object) ||
            offerInterface<IPluginFactory2>(this, iid, object))
            return kResultOk;
        *object = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        *info = {};
        copyField(info->vendor, pluginIdentity().vendor, PFactoryInfo::kNameSize);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return kClassCount; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        // Built from the longer description, so the two calls cannot disagree and the index check
        // lives in one place.
        PClassInfo2 full;
        if (info == nullptr || getClassInfo2(index, &full) != kResultOk) return kInvalidArgument;
        *info = {};
        // A class id is raw bytes that may include zeros, so it is copied by size and not as text.
        std::memcpy(info->cid, full.cid, sizeof(TUID));
        info->cardinality = full.cardinality;
        copyField(info->category, full.category, PClassInfo::kCategorySize);
        copyField(info->name, full.name, PClassInfo::kNameSize);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (info == nullptr || index < 0 || index >= kClassCount) return kInvalidArgument;
        const Identity& identity = pluginIdentity();
        *info = {};
        // The range check above leaves only 0 and 1, so anything but 0 is the controller.
        std::memcpy(info->cid, index == 0 ? identity.componentId : identity.controllerId, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        // The category tells the host which class is the audio component and which is the edit
        // controller; it must stay in step with the id chosen above.
        copyField(info->category, index == 0 ? kVstAudioEffectClass : kVstComponentControllerClass,
                  PClassInfo::kCategorySize);
        copyField(info->name, identity.effectName, PClassInfo::kNameSize);
        copyField(info->subCategories, index == 0 ? kSubCategories : "", PClassInfo2::kSubCategoriesSize);
        copyField(info->vendor, identity.vendor, PClassInfo2::kVendorSize);
        versionText(info->version, PClassInfo2::kVersionSize);
        copyField(info->sdkVersion, kVstVersionString, PClassInfo2::kVersionSize);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** object) override {
        if (cid == nullptr || iid == nullptr || object == nullptr) return kInvalidArgument;
        *object = nullptr;
        // Exceptions must not cross into the host. The allocations here are nothrow, but
        // constructors can still throw, and so can the first pluginIdentity() call, which uses
        // plain new.
        try {
            const Identity& identity = pluginIdentity();
            FUnknown* made = nullptr;
            // The cast to one named interface fixes which base the FUnknown pointer is taken from.
            if (FUnknownPrivate::iidEqual(cid, identity.componentId))
                made = static_cast<Vst::IComponent*>(new (std::nothrow) Component);
            else if (FUnknownPrivate::iidEqual(cid, identity.controllerId))
                made = static_cast<Vst::IEditController*>(new (std::nothrow) Controller);
            else
                return kNoInterface;
            if (made == nullptr) return kOutOfMemory;
            // A successful query gives the caller a reference of its own. The release below then
            // drops the one held from construction, so an object that lacks the requested
            // interface is destroyed here instead of leaking.
            const tresult result = made->queryInterface(iid, object);
            made->release();
            return result;
        } catch (...) {
            return kOutOfMemory;
        }
    }
};

}  // namespace

}  // namespace fennomar::vst3

#if defined(_WIN32)
#define FENNOMAR_VST3_EXPORT extern "C"
#else
// Keeps the entry points visible to the host's symbol lookup even when the library is built with
// hidden visibility by default.
#define FENNOMAR_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// One factory per call: the host holds it as long as it likes and releases it.
FENNOMAR_VST3_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    try {
        return new (std::nothrow) fennomar::vst3::Factory;
    } catch (...) {
        // The host sees a null factory both when memory runs out and when construction throws.
        return nullptr;
    }
}

// The module's set-up and tear-down hooks: nothing to do beyond what each object does.
#if defined(_WIN32)
FENNOMAR_VST3_EXPORT bool InitDll() { return true; }
FENNOMAR_VST3_EXPORT bool ExitDll() { return true; }
#else
FENNOMAR_VST3_EXPORT bool ModuleEntry(void* /*library*/) { return true; }
FENNOMAR_VST3_EXPORT bool ModuleExit() { return true; }
#endif
