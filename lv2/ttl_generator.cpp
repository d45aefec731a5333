// Writes the bundle's Turtle (manifest.ttl, fennomar.ttl, presets.ttl) from the tables that the
// VST 2.4 description reads: the string table (product, vendor, parameter names and labels),
// the factory programs' names and the port table, so that the two never drift. A build tool.
//   fennomar_lv2_ttl OUTPUT_DIR MINOR MICRO [--ui]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "instrument/instrument.h"
#include "lv2/ports.h"
#include "plugin/port_units.h"
#include "program/factory_programs.h"

namespace fennomar {

namespace {

// Put at the head of all three documents, each of which is parsed on its own. A prefix used in any
// of them must be declared here, or the parser rejects that file; one declared but not used does
// no harm.
constexpr const char* kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle string literal of text.
std::string literal(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != 0; ++c) {
        // A quote or backslash gets a backslash before it, so a"b comes out as "a\"b". Other
        // characters pass unchanged, so the text must hold no line break, which this short form of
        // literal does not allow.
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + "\"";
}

std::string programName(int k) {
    const ProgramRecord& row = factoryRow(k);
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // still read correctly.
    return std::string(row.name, strnlen(row.name, sizeof row.name));
}

// Numbered from 1: program 0 is #preset1. The manifest and the presets file both take the URI from
// here, because a host joins their statements by it.
std::string presetUri(int k) { return std::string(kLv2Uri) + "#preset" + std::to_string(k + 1); }

// The unit of parameter i from its label in the string table, checked against the port table.
const char* unitOf(int32_t i) {
    const char* label = kStringTable[paramLabelEntry(i)];
    const bool hertz = std::strcmp(label, "[Hz]") == 0;
    const bool percent = std::strcmp(label, "[%]") == 0;
    // Passes only when the label is one of the two known ones and agrees with the port table:
    // "[%]" on a port marked as hertz fails just as an unknown label does. The tool then exits
    // with 1, so that a build stops instead of describing a wrong unit.
    if ((!hertz && !percent) || hertz != portUnit(i).hertz) {
        std::fprintf(stderr, "parameter %d: label %s does not match the port table\n", i, label);
        std::exit(1);
    }
    return hertz ? "units:hz" : "units:pc";
}

bool writeFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the expression so that it happens even after a short write. Its
    // result counts too, as buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

std::string manifest(bool withUi) {
    std::string t = kPrefixes;
    t += std::string("<") + kLv2Uri +
         ">\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
         "    lv2:binary <fennomar_dsp.so> ;\n    rdfs:seeAlso <fennomar.ttl> .\n\n";
    // Only with the UI, so that a bundle built without it does not name a binary it lacks.
    if (withUi)
        t += std::string("<") + kLv2UiUri +
             ">\n    a ui:X11UI ;\n    lv2:binary <fennomar_ui.so> ;\n"
             "    rdfs:seeAlso <fennomar.ttl> .\n\n";
    // A host reads the manifest first and finds here which presets exist and what they apply to;
    // the labels and values wait in the file that seeAlso names.
    for (int k = 0; k < kBankSize; ++k)
        t += "<" + presetUri(k) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + kLv2Uri +
             "> ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
    return t;
}

// Opens a port's block and leaves it open: the caller adds the remaining properties and the
// closing bracket, with a comma if another port follows.
std::string portHead(const char* kind, uint32_t index, const char* symbol, const std::string& name) {
    return std::string("    [\n        a ") + kind + " ;\n        lv2:index " + std::to_string(index) +
           " ;\n        lv2:symbol " + literal(symbol) + " ;\n        lv2:name " + literal(name.c_str()) + " ;\n";
}

std::string description(const char* minor, const char* micro, bool withUi) {
    std::string t = kPrefixes;
    t += std::string("<") + kLv2Uri + ">\n    a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n";
    t += "    doap:name " + literal(kStringTable[kProductEntry]) + " ;\n";
    t += "    doap:license <http://usefulinc.com/doap/licenses/gpl> ;\n";
    // The vendor as the maintainer, which is where hosts (through lilv) read the author from.
    t += "    doap:maintainer [\n        foaf:name " + literal(kStringTable[kVendorEntry]) + "\n    ] ;\n";
    // Both go in as bare text, not as literals, so that Turtle reads them as numbers. The
    // arguments must therefore be whole numbers, such as 2 and 4.
    t += std::string("    lv2:minorVersion ") + minor + " ;\n    lv2:microVersion " + micro + " ;\n";
    // Required because the plug-in's instantiate returns null without the map.
    t += "    lv2:requiredFeature urid:map ;\n";
    t += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    t += "    lv2:extensionData state:interface ;\n";
    if (withUi) t += std::string("    ui:ui <") + kLv2UiUri + "> ;\n";
    t += "    lv2:port\n";
    t += portHead("lv2:InputPort, atom:AtomPort", kLv2MidiIn, "events", "Events") +
         "        atom:bufferType atom:Sequence ;\n        atom:supports midi:MidiEvent ;\n"
         "        lv2:designation lv2:control\n    ] ,\n";
    t += portHead("lv2:OutputPort, lv2:AudioPort", kLv2OutLeft, "out_left", "Left") + "    ] ,\n";
    t += portHead("lv2:OutputPort, lv2:AudioPort", kLv2OutRight, "out_right", "Right") + "    ] ,\n";
    for (int32_t i = 0; i < kParamCount; ++i) {
        const PortUnit& unit = portUnit(i);
        // Parameter i gets index 3 + i, the same sum by which lv2ConnectPort finds its slot, so
        // parameter 5 is port 8.
        t += portHead("lv2:InputPort, lv2:ControlPort", kLv2FirstParam + static_cast<uint32_t>(i), unit.symbol,
                      kStringTable[paramNameEntry(i)]);
        // The default is the portDefault that instantiate puts into seen, so a host that starts
        // its ports at the defaults triggers no parameter change in the first run.
        t += "        lv2:default " + std::to_string(portDefault(i)) + " ;\n        lv2:minimum " +
             std::to_string(unit.minimum) + " ;\n        lv2:maximum " + std::to_string(unit.maximum) + " ;\n";
        t += std::string("        lv2:portProperty lv2:integer ;\n        units:unit ") + unitOf(i) + "\n    ] ,\n";
    }
    t += portHead("lv2:InputPort, lv2:ControlPort", kLv2Program, "program", "Program");
    t += "        lv2:default 0 ;\n        lv2:minimum 0 ;\n        lv2:maximum " + std::to_string(kBankSize - 1) +
         " ;\n        lv2:portProperty lv2:integer, lv2:enumeration ;\n        lv2:scalePoint";
    // One scale point per program, so that a host can show names instead of numbers. The first
    // opens the list and later ones start with a comma.
    for (int k = 0; k < kBankSize; ++k)
        t += std::string(k == 0 ? " [\n" : " , [\n") + "            rdfs:label " + literal(programName(k).c_str()) +
             " ;\n            rdf:value " + std::to_string(k) + "\n        ]";
    // The full stop ends the plug-in's statements; the UI below starts a new subject.
    t += "\n    ] .\n";
    if (!withUi) return t;

    t += std::string("\n<") + kLv2UiUri + ">\n    a ui:X11UI ;\n    lv2:binary <fennomar_ui.so> ;\n";
    // These follow what the UI's instantiate does: without ui:parent it returns null, while it
    // does without resize, touch or instance access.
    t += "    lv2:requiredFeature ui:idleInterface, ui:parent ;\n";
    t += "    lv2:optionalFeature ui:resize, ui:touch, <http://lv2plug.in/ns/ext/instance-access> ;\n";
    t += "    lv2:extensionData ui:idleInterface ;\n    ui:portNotification";
    // Runs one past the parameters, to take in the Program port. The symbols must equal those of
    // the port list above, as they are what ties a notification to its port.
    for (int32_t i = 0; i <= kParamCount; ++i) {
        const char* symbol = i < kParamCount ? portUnit(i).symbol : "program";
        t += std::string(i == 0 ? " [\n" : " , [\n") + "        ui:plugin <" + kLv2Uri + "> ;\n        lv2:symbol " +
             literal(symbol) + " ;\n        ui:protocol ui:floatProtocol\n    ]";
    }
    t += " .\n";
    return t;
}

// A preset sets the Program port alone. The parameter ports are left out, because the chosen
// program brings its own settings and a moved parameter port would override them. The added ".0"
// makes the value a decimal: program 3 is written as 3.0.
std::string presets() {
    std::string t = kPrefixes;
    for (int k = 0; k < kBankSize; ++k)
        t += "<" + presetUri(k) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + kLv2Uri + "> ;\n    rdfs:label " +
             literal(programName(k).c_str()) +
             " ;\n    lv2:port [\n        lv2:symbol \"program\" ;\n"
             "        pset:value " +
             std::to_string(k) + ".0\n    ] .\n\n";
    return t;
}

}  // namespace

}  // namespace fennomar

int main(int argc, char** argv) {
    using namespace fennomar;
    // The tool's own name counts as one, so three arguments are needed. Wrong usage returns 2 and
    // a failed write 1, which lets a build script tell them apart.
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR MINOR MICRO [--ui]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Recognised only as the fourth argument; other text in that place is ignored.
    const bool withUi = argc > 4 && std::strcmp(argv[4], "--ui") == 0;
    // Each document is built just before it is written, and the first failure skips the rest.
    // Files already written stay, so after a nonzero exit the directory may hold only part of the
    // bundle.
    if (!writeFile(dir + "/manifest.ttl", manifest(withUi)) ||
        !writeFile(dir + "/fennomar.ttl", description(argv[2], argv[3], withUi)) ||
        !writeFile(dir + "/presets.ttl", presets())) {
        std::fprintf(stderr, "cannot write the Turtle into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
