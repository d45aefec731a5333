// The library's entry point, its factory with the one plug-in and its descriptor, and the
// instance's creation.
#include <cstring>
#include <new>

#include "clap/clap_instance.h"

namespace fennomar {

namespace {

const char* const kFeatures[] = {"instrument", "synthesizer", "stereo", nullptr};

const clap::clap_plugin_descriptor kDescriptor = {
    clap::CLAP_VERSION,
    "qel.fennomar",
    "Fennomar",
    "qel",
    "",
    "",
    "",
    "3.0.1",
    "Plucked-string and electric-piano sounds from eight phase-modulated voices",
    kFeatures,
};

// The library needs nothing set up before its factory is used, nor its own path.
bool CLAP_ABI entryInit(const char*) { return true; }

void CLAP_ABI entryDeinit() {}

uint32_t CLAP_ABI pluginCount(const clap::clap_plugin_factory*) { return 1; }

const clap::clap_plugin_descriptor* CLAP_ABI pluginDescriptor(const clap::clap_plugin_factory*, uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

const clap::clap_plugin* CLAP_ABI createPlugin(const clap::clap_plugin_factory*, const clap::clap_host* host,
                                               const char* pluginId) {
    if (host == nullptr || pluginId == nullptr || std::strcmp(pluginId, kDescriptor.id) != 0) return nullptr;
    if (!clap::clap_version_is_compatible(host->clap_version)) return nullptr;
    // The host is not called here; the core is built in init.
    auto* instance = new (std::nothrow) ClapInstance();
    if (instance == nullptr) return nullptr;
    instance->host = host;
    instance->registeredFd = -1;
    instance->timerId = clap::CLAP_INVALID_ID;
    instance->plugin = makePluginRecord(&kDescriptor, instance);
    return &instance->plugin;
}

const clap::clap_plugin_factory kFactory = {pluginCount, pluginDescriptor, createPlugin};

const void* CLAP_ABI entryFactory(const char* factoryId) {
    if (factoryId != nullptr && std::strcmp(factoryId, clap::CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
    return nullptr;
}

}  // namespace

}  // namespace fennomar

extern "C" CLAP_EXPORT const clap::clap_plugin_entry clap_entry = {
    clap::CLAP_VERSION,
    fennomar::entryInit,
    fennomar::entryDeinit,
    fennomar::entryFactory,
};
