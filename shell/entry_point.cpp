// The library's single entry point, exported as VSTPluginMain and as main.
#include <new>

#include "shell/qel_vst.h"

#if defined(_WIN32)
#define FENNOMAR_EXPORT extern "C"
#else
#define FENNOMAR_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FENNOMAR_EXPORT vst::AEffect* VSTPluginMain(vst::HostCallback host) {
    if (host == nullptr) return nullptr;
    try {
        if (host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
        auto* effect = new (std::nothrow) fennomar::qelVst(host);
        return effect != nullptr ? effect->getAeffect() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

#if !defined(_WIN32)
// The same function under the name that older hosts look for.
FENNOMAR_EXPORT vst::AEffect* vstMainAlias(vst::HostCallback host) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
