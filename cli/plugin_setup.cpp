/*
 * Answers questions about a loaded plug-in and moves its state to and from preset::PresetFile,
 * working through host::Plugin and the AEffect behind it. Lookups try the text as a number before
 * trying it as a name. Functions that can fail return false and put the reason in error. Preset
 * work forks on whether the plug-in declares program chunks. Without them, parameter values belong
 * to whichever program is selected, so the bank paths select each program in turn and then set the
 * selection that is to remain.
 */
#include "cli/plugin_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/text_files.h"

namespace fennomar::setup {

namespace {

// Takes nothing but decimal digits, so "-1" or "3a" fails here and is then looked up as a name.
// index is written only on success.
bool parseIndex(const std::string& text, int32_t& index) {
    // Nine digits reach 999999999 at most, which fits int32_t, so the conversion below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    index = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

bool usesChunks(host::Plugin& plugin) { return (plugin.effect()->flags & vst::effFlagsProgramChunks) != 0; }

std::vector<float> parameterValues(host::Plugin& plugin) {
    std::vector<float> values;
    for (int32_t i = 0; i < plugin.effect()->numParams; ++i) values.push_back(plugin.getParameter(i));
    return values;
}

// The count must match exactly and is checked before the first write, so a mismatch sets no
// parameter. The values land in the currently selected program.
bool setParameterValues(host::Plugin& plugin, const std::vector<float>& values, std::string& error) {
    if (static_cast<int32_t>(values.size()) != plugin.effect()->numParams) {
        error = "holds " + std::to_string(values.size()) + " parameter values, the plug-in has " +
                std::to_string(plugin.effect()->numParams) + " parameters";
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) plugin.setParameter(static_cast<int32_t>(i), values[i]);
    return true;
}

void setProgramName(host::Plugin& plugin, const std::string& name) {
    // One element longer than the name limit and zeroed: std::string::copy writes no terminator,
    // so the zero after the copied characters ends the text. Longer names are cut.
    char text[vst::kMaxProgNameLen + 1] = {};
    name.copy(text, vst::kMaxProgNameLen);
    plugin.dispatch(vst::effSetProgramName, 0, 0, text);
}

}  // namespace

std::string defaultPluginPath() {
    std::vector<char> buffer(4096);
    // readlink does not terminate its result, so the path is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return "Fennomar.so";
    std::string path(buffer.data(), static_cast<size_t>(length));
    // The first pass drops the command's file name, the second its directory: /b/cli/tool becomes
    // /b/cli, then /b. A path without a slash becomes ".".
    for (int up = 0; up < 2; ++up) {
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? "." : path.substr(0, slash);
    }
    return path + "/Fennomar.so";
}

bool checkInstrument(host::Plugin& plugin, std::string& error) {
    const vst::AEffect* effect = plugin.effect();
    if ((effect->flags & vst::effFlagsIsSynth) == 0) {
        error = "not an instrument (the plug-in does not set the IsSynth flag)";
        return false;
    }
    if (effect->numOutputs < 1) {
        error = "an instrument without audio outputs";
        return false;
    }
    // Both the flag and the pointer are required, because a set flag alone would still allow a
    // null function.
    if ((effect->flags & vst::effFlagsCanReplacing) == 0 || effect->processReplacing == nullptr) {
        error = "the plug-in offers no processReplacing";
        return false;
    }
    return true;
}

bool findProgram(host::Plugin& plugin, const std::string& text, int32_t& index, std::string& error) {
    const int32_t count = plugin.effect()->numPrograms;
    // A number settles the search: when it is out of range the call fails without trying it as a
    // name. parseIndex cannot yield a negative value, so only the upper bound is tested.
    if (parseIndex(text, index)) {
        if (index < count) return true;
        error = "no program " + text + " (the plug-in has " + std::to_string(count) + ", numbered from 0)";
        return false;
    }
    // When several programs share a name, the lowest index wins.
    for (int32_t i = 0; i < count; ++i)
        if (host::lower(plugin.programNameIndexed(i)) == host::lower(text)) {
            index = i;
            return true;
        }
    error = "no program named '" + text + "' (--info lists them)";
    return false;
}

bool findParameter(host::Plugin& plugin, const std::string& text, int32_t& index, std::string& error) {
    const int32_t count = plugin.effect()->numParams;
    if (parseIndex(text, index)) {
        if (index < count) return true;
        error = "no parameter " + text + " (the plug-in has " + std::to_string(count) + ", numbered from 0)";
        return false;
    }
    const std::string wanted = host::lower(text);
    for (int32_t i = 0; i < count; ++i) {
        const std::string shown = host::lower(plugin.paramName(i));
        // Only a shown name that fills the limit may have lost its end, so only then is a matching
        // beginning enough; shorter names must match whole. Empty shown names are skipped, so
        // empty text cannot pick a nameless parameter.
        const bool cut = shown.size() == static_cast<size_t>(vst::kMaxParamStrLen);
        if (!shown.empty() && (wanted == shown || (cut && wanted.compare(0, shown.size(), shown) == 0))) {
            index = i;
            return true;
        }
    }
    error = "no parameter named '" + text + "' (--info lists them)";
    return false;
}

bool applyPreset(host::Plugin& plugin, const preset::PresetFile& file, std::string& error) {
    const vst::AEffect* effect = plugin.effect();
    // Compared before anything reaches the plug-in, so a foreign preset changes nothing.
    if (file.fxId != effect->uniqueID) {
        error = "belongs to another plug-in (ID '" + host::fourChars(file.fxId) + "', this plug-in is '" +
                host::fourChars(effect->uniqueID) + "')";
        return false;
    }
    switch (file.kind) {
    case preset::Kind::ProgramChunk:
    case preset::Kind::BankChunk: {
        if (!usesChunks(plugin)) {
            error = "holds a chunk, but the plug-in does not keep its programs as chunks";
            return false;
        }
        const bool single = file.kind == preset::Kind::ProgramChunk;
        if (plugin.setChunk(file.chunk.data(), file.chunk.size(), single) == 0) {
            error = "the plug-in refused the preset's chunk";
            return false;
        }
        // A version-1 bank leaves currentProgram at -1, which fails this test, so no program is
        // selected after the chunk.
        if (!single && file.currentProgram >= 0 && file.currentProgram < effect->numPrograms)
            plugin.setProgram(file.currentProgram);
        return true;
    }
    case preset::Kind::ProgramParams:
        if (!setParameterValues(plugin, file.params, error)) return false;
        setProgramName(plugin, file.name);
        return true;
    case preset::Kind::BankParams: {
        // A bank with fewer programs than the plug-in is accepted, and the remaining programs are
        // not written.
        if (static_cast<int32_t>(file.programs.size()) > effect->numPrograms) {
            error = "holds " + std::to_string(file.programs.size()) + " programs, the plug-in has " +
                    std::to_string(effect->numPrograms);
            return false;
        }
        const int32_t current = plugin.program();
        for (size_t i = 0; i < file.programs.size(); ++i) {
            plugin.setProgram(static_cast<int32_t>(i));
            if (!setParameterValues(plugin, file.programs[i].params, error)) return false;
            setProgramName(plugin, file.programs[i].name);
        }
        // The loop leaves the last written program selected. The bank's own choice replaces it
        // when in range, otherwise the selection from before the loop.
        plugin.setProgram(file.currentProgram >= 0 && file.currentProgram < effect->numPrograms ? file.currentProgram
                                                                                                : current);
        return true;
    }
    }
    return false;
}

preset::PresetFile capturePreset(host::Plugin& plugin, bool bank) {
    const vst::AEffect* effect = plugin.effect();
    preset::PresetFile file;
    file.fxId = effect->uniqueID;
    file.fxVersion = effect->version;
    if (usesChunks(plugin)) {
        file.kind = bank ? preset::Kind::BankChunk : preset::Kind::ProgramChunk;
        file.count = bank ? effect->numPrograms : effect->numParams;
        // The flag asks for a single program, the opposite of bank; applyPreset passes setChunk
        // the same sense.
        file.chunk = plugin.getChunk(!bank);
        if (!bank) file.name = plugin.programName();
        return file;
    }
    if (!bank) {
        file.kind = preset::Kind::ProgramParams;
        file.name = plugin.programName();
        file.params = parameterValues(plugin);
        file.count = static_cast<int32_t>(file.params.size());
        return file;
    }
    file.kind = preset::Kind::BankParams;
    // Reading each program's values means selecting it, so the selection is remembered here and
    // restored after the loop.
    const int32_t current = plugin.program();
    for (int32_t i = 0; i < effect->numPrograms; ++i) {
        plugin.setProgram(i);
        file.programs.push_back({plugin.programName(), parameterValues(plugin)});
    }
    plugin.setProgram(current);
    file.count = static_cast<int32_t>(file.programs.size());
    return file;
}

}  // namespace fennomar::setup
