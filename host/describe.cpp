// What a host sees of a plug-in, as text.
#include <cstdio>
#include <sstream>

#include "host/text_files.h"
#include "host/vst_host.h"

namespace fennomar::host {

namespace {

// Walks the table in its own order and appends the name of each set bit, with a space before every
// name but the first. No set bit gives an empty text, and bits outside the table add nothing;
// describePlugin prints the raw number beside the names, so they still show there.
std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } names[] = {
        {vst::effFlagsHasEditor, "HasEditor"},         {vst::effFlagsCanReplacing, "CanReplacing"},
        {vst::effFlagsProgramChunks, "ProgramChunks"}, {vst::effFlagsIsSynth, "IsSynth"},
        {vst::effFlagsNoSoundInStop, "NoSoundInStop"}, {vst::effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    std::string text;
    for (const auto& entry : names)
        if ((flags & entry.bit) != 0) {
            if (!text.empty()) text.push_back(' ');
            text.append(entry.name);
        }
    return text;
}

}  // namespace

// Only asks and prints: no open, rate or resume is sent from here, so the answers are those of the
// state in which the caller left the plug-in.
std::string describePlugin(Plugin& plugin) {
    std::ostringstream out;
    vst::AEffect* effect = plugin.effect();
    // After close() there is no record, and the direct reads through effect below would use a null
    // pointer.
    if (effect == nullptr) return "no effect\n";
    char line[256];
    out << "plug-in      " << plugin.path() << "\n";
    out << "effect name  " << plugin.effectName() << "\n";
    out << "vendor       " << plugin.vendor() << "\n";
    out << "product      " << plugin.product() << "\n";
    // Both forms are useful: 0x41424301 reads as 'ABC?', and only the hex digits tell which byte
    // the question mark stands for.
    std::snprintf(line, sizeof line, "unique ID    '%s' (0x%08X)\n", fourChars(effect->uniqueID).c_str(),
                  static_cast<unsigned>(effect->uniqueID));
    out << line;
    out << "version      " << effect->version << " (vendor version " << plugin.dispatch(vst::effGetVendorVersion)
        << ")\n";
    out << "VST version  " << plugin.dispatch(vst::effGetVstVersion) << "\n";
    out << "category     " << plugin.dispatch(vst::effGetPlugCategory) << "\n";
    out << "flags        " << effect->flags << " (" << flagNames(effect->flags) << ")\n";
    out << "inputs       " << effect->numInputs << ", outputs " << effect->numOutputs << "\n";
    out << "programs     " << effect->numPrograms << ", parameters " << effect->numParams << "\n";
    out << "initial delay " << effect->initialDelay << "\n";
    for (const char* capability :
         {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent", "offline", "bypass"})
        out << "canDo " << capability << " = " << plugin.canDo(capability) << "\n";
    for (int32_t i = 0; i < effect->numPrograms; ++i) {
        std::snprintf(line, sizeof line, "program %2d   %s\n", i, plugin.programNameIndexed(i).c_str());
        out << line;
    }
    for (int32_t i = 0; i < effect->numParams; ++i) {
        const std::string name = plugin.paramName(i);
        const std::string label = plugin.paramLabel(i);
        const float value = plugin.getParameter(i);
        const std::string display = plugin.paramDisplay(i);
        // The widths are minimums: a name longer than eight characters moves the rest of its row
        // to the right instead of being cut at eight.
        std::snprintf(line, sizeof line, "param %2d     %-8s %-8s value %.6f display %s\n", i, name.c_str(),
                      label.c_str(), static_cast<double>(value), display.c_str());
        out << line;
    }
    return out.str();
}

}  // namespace fennomar::host
