// What the renderer does with a loaded plug-in before and after playing: checks that it is an
// instrument, finds programs and parameters by name, loads and captures presets.
#pragma once

#include <cstdint>
#include <string>

#include "cli/preset_file.h"
#include "host/vst_host.h"

namespace fennomar::setup {

// The plug-in built beside the running command: <build>/Fennomar.so for <build>/cli/<command>.
std::string defaultPluginPath();

// False, with the reason, unless the plug-in declares itself an instrument with outputs and
// a replacing process function.
bool checkInstrument(host::Plugin& plugin, std::string& error);

// A program given by its number (0-based, as the host counts) or its name (any case).
bool findProgram(host::Plugin& plugin, const std::string& text, int32_t& index, std::string& error);

// A parameter given by its number or its name (any case). The host sees names cut to 8
// characters, so a longer name matches when it begins with the shown one ("Modulation"
// finds "Modulati").
bool findParameter(host::Plugin& plugin, const std::string& text, int32_t& index, std::string& error);

// Applies a decoded preset. A program preset goes into the current program, a bank into the
// whole bank. False, with the reason, when it belongs to another plug-in, does not fit it or is
// refused.
bool applyPreset(host::Plugin& plugin, const preset::PresetFile& file, std::string& error);

// The current program (bank false) or the whole bank, as chunks when the plug-in keeps its
// programs as chunks and as parameter values otherwise.
preset::PresetFile capturePreset(host::Plugin& plugin, bool bank);

}  // namespace fennomar::setup
