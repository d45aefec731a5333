/*
 * Reads the plug-in's id, version and names from a temporary instrument and derives both VST 3
 * class ids from them. The texts are copied before the instrument is released, and pluginIdentity
 * keeps the one result for later callers.
 */
#include "vst3/identity.h"

#include "plugin/plugin_core.h"
#include "plugin/text_copy.h"
#include "vst3/class_ids.h"

namespace fennomar::vst3 {

namespace {

Identity describe() {
    Identity identity{};
    // The instrument at rate 0 builds no tables: only its description is read.
    auto* instrument = new Instrument;
    setInstrumentDefaults(*instrument, 0.0f, 1, processModulePath());
    initInstrument(*instrument);
    identity.uniqueId = instrument->uniqueId;
    identity.version = instrument->version;
    copyText(identity.effectName, instrument->nameTable[kNameEntry], sizeof identity.effectName - 1);
    copyText(identity.vendor, instrument->nameTable[kVendorEntry], sizeof identity.vendor - 1);
    releaseInstrument(*instrument);
    delete instrument;
    // The two calls differ only in the flag, which selects the component's or the controller's id.
    replacementClassId(identity.uniqueId, identity.effectName, false, identity.componentId);
    replacementClassId(identity.uniqueId, identity.effectName, true, identity.controllerId);
    return identity;
}

}  // namespace

const Identity& pluginIdentity() {
    static const Identity identity = describe();
    return identity;
}

}  // namespace fennomar::vst3
