// Writes the bundle's description from the plug-in itself: it creates the plug-in in-process and
// reads, through its effect record, the parameter names, the steps and texts of its switches and
// choices, the output labels and the 64 factory programs. Run by the build:
//   talvo-lv2-ttl <bundle folder> <DSP binary file name> <UI binary file name>
#include "formats/adapter/embedded_plugin.h"
#include "formats/lv2/bundle.h"
#include "shell/synth_plugin.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using talvo::adapter::EmbeddedPlugin;
namespace port = talvo::lv2_adapter;

// A parameter with at most this many distinct values over the probe is a switch or a choice.
constexpr int kMostSteps = 8;
// A power of two, so each probe value i / 1024 is exact in a float and the loop in probe() meets
// 0, 0.5 and 1 exactly. Both ends are included, which makes 1025 points when the loop runs to its
// end.
constexpr int kProbePoints = 1024;

constexpr const char* kDescription =
    "A monophonic three-oscillator subtractive synthesizer with a resonant four-pole filter.";

// The placeholder parameter has no name; its port needs one.
constexpr const char* kPlaceholderName = "Unused";

// Choices whose value texts are empty are named as the editor captions them.
const std::map<std::int32_t, std::vector<std::string>> kCaptionsOfUntitledChoices = {
    {talvo::kVelocityCurve, {"Off", "Lin", "Log"}},
};

// Decided by probe() and read by description(), which turns it into the port's properties. A new
// kind needs a case in both places.
enum class Kind { continuous, toggle, choice, placeholder };

// The value is what the plug-in gave back after a set, not the probe value sent to it, so writing
// it to the port selects the same step again.
struct Step {
    float value;
    std::string text;
};

// A PortInfo carries no index: its place in the vector is the parameter number and also the LV2
// port index. Reordering or filtering the vector would describe the wrong ports.
struct PortInfo {
    std::string name;
    std::string symbol;
    Kind kind = Kind::continuous;
    std::vector<Step> steps; // the scale points of a choice
};

// values[i] belongs to parameter i, in the same order as the PortInfo vector. presets() and
// description() pair the two by index without checking lengths.
struct Program {
    std::string name;
    std::vector<float> values;
};

// A symbol for a name: lower case, words joined by '_', a word break where a lower-case letter
// meets an upper-case one ("FineTune" gives "fine_tune").
std::string symbolFor(const std::string& name) {
    std::string symbol;
    // A break is only remembered here and written when the next letter or digit arrives. So a run
    // of spaces or punctuation gives one underscore and a trailing one gives none: "Osc - 1 Mix."
    // becomes "osc_1_mix".
    bool pendingBreak = false;
    char previous = 0;
    for (char c : name) {
        // The casts to unsigned char matter: the character functions are undefined for negative
        // values, which a plain char can hold for bytes outside ASCII.
        const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (!alnum) {
            pendingBreak = true;
        } else {
            // Only lower case followed by upper case breaks a word. Digits and runs of capitals do
            // not, so "Osc2Mix" gives "osc2mix" and "LFORate" gives "lforate".
            const bool camelBreak = std::islower(static_cast<unsigned char>(previous)) &&
                                    std::isupper(static_cast<unsigned char>(c));
            if ((pendingBreak || camelBreak) && !symbol.empty())
                symbol += '_';
            symbol += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            pendingBreak = false;
        }
        // The original character is kept, not the lowered one; otherwise a run of capitals would
        // look like lower case followed by upper case and be split at each letter.
        previous = c;
    }
    // An LV2 symbol may not begin with a digit, so "2nd Osc" becomes "_2nd_osc".
    if (!symbol.empty() && std::isdigit(static_cast<unsigned char>(symbol[0])))
        symbol.insert(symbol.begin(), '_');
    // Empty when the name holds no letter or digit; main() refuses such a parameter.
    return symbol;
}

// The shortest decimal text that reads back as the same float, always with a decimal point so
// that Turtle takes it as a decimal number.
std::string number(float value) {
    char text[64];
    // The fixed format never produces an exponent, which Turtle would read as a double rather than
    // a decimal. The 64 characters hold the shortest fixed text of any finite float. to_chars
    // writes no terminating zero, so the string is built up to result.ptr. The result does not
    // depend on the locale: 0.5 gives "0.5", and 1 gives "1", which then becomes "1.0".
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string s(text, result.ptr);
    if (s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // A quote would end the Turtle string early and a backslash would start an escape, so both
        // get a backslash in front. Other characters go through unchanged.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Taken by value because the text is lowered in place. An empty text counts as on or off, so a
// two-step parameter without value texts still becomes a toggle instead of needing captions.
bool isOnOffText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text.empty() || text == "on" || text == "off";
}

// How the plug-in answers parameter `index` over the whole range of values: continuous, or the
// few steps it stores and their texts.
PortInfo probe(EmbeddedPlugin& plugin, std::int32_t index) {
    PortInfo info;
    info.name = plugin.parameterName(index);
    // Returns before any probing: a nameless parameter is never set, and it still gets a PortInfo
    // so that the indices of the parameters after it do not shift.
    if (info.name.empty()) {
        info.name = kPlaceholderName;
        info.kind = Kind::placeholder;
        info.symbol = symbolFor(info.name);
        return info;
    }
    info.symbol = symbolFor(info.name);
    std::set<float> values;
    // Stops as soon as nine distinct values have been seen. A parameter that keeps every value is
    // settled after i = 0 to 8, while a three-way choice runs through all the points, so that a
    // narrow step is not missed.
    for (int i = 0; i <= kProbePoints && int(values.size()) <= kMostSteps; ++i) {
        // This overwrites the parameter and does not put it back, which is why main() probes an
        // instance other than the one it reads the programs from.
        plugin.setParameter(index, float(i) / kProbePoints);
        values.insert(plugin.getParameter(index));
    }
    // The kind is still the default, continuous, and the steps are left empty.
    if (int(values.size()) > kMostSteps)
        return info;
    // A toggle must store exactly 0 and 1, and both texts must pass isOnOffText. Two steps at 0
    // and 1 with texts such as "Saw" and "Pulse" stay a choice, so their words reach the host.
    bool onOff = values == std::set<float>{0.0f, 1.0f};
    for (float value : values) {
        // The display text is that of the parameter's current value, so each step is set again
        // before its text is read. The set iterates in ascending order, which leaves the steps
        // sorted by value; the captions below rely on that.
        plugin.setParameter(index, value);
        Step step{value, plugin.parameterDisplay(index)};
        onOff = onOff && isOnOffText(step.text);
        info.steps.push_back(step);
    }
    if (onOff) {
        info.kind = Kind::toggle;
        // Toggle ports are written without scale points.
        info.steps.clear();
        return info;
    }
    info.kind = Kind::choice;
    auto captions = kCaptionsOfUntitledChoices.find(index);
    for (std::size_t i = 0; i < info.steps.size(); ++i) {
        if (!info.steps[i].text.empty())
            continue;
        // Captions are matched by position: for the velocity curve the lowest value gets "Off",
        // the next "Lin" and the highest "Log". A step left without a word ends the program with
        // an error, before any file is written, instead of producing a blank label.
        if (captions == kCaptionsOfUntitledChoices.end() || i >= captions->second.size()) {
            std::cerr << "talvo-lv2-ttl: no word for step " << i << " of \"" << info.name << "\"\n";
            std::exit(1);
        }
        info.steps[i].text = captions->second[i];
    }
    return info;
}

// Turtle prefixes hold only within one document, so each of the generated files starts with this
// whole block. A prefix used in any of them must be declared here.
const char* kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                        "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                        "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                        "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
                        "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
                        "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                        "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
                        "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                        "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                        "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                        "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
                        "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// The tuning's files, each a property a host offers a file chooser for.
struct FileProperty {
    const char* uri;
    const char* label;
    const char* comment;
};
// description() names the first two entries by index under patch:writable but loops over the array
// for the definitions. An entry added here also has to be added to that list.
const FileProperty kFileProperties[] = {
    {port::kScaleFileUri, "Scala scale",
     "A Scala scale (.scl) to tune the keys to; its text is kept in the state."},
    {port::kKeymapFileUri, "Scala keyboard map",
     "A Scala keyboard map (.kbm) for the scale; its text is kept in the state."},
};

std::string uri(const std::string& text) {
    return "<" + text + ">";
}

// Used by both manifest() and presets(), so that a preset has the same URI where it is announced
// and where it is defined. Program numbers start at 0.
std::string presetUri(int program) {
    return uri(port::kPresetUriPrefix + std::to_string(program));
}

// The manifest is what a host reads first, to discover the bundle, so it only names the plug-in,
// the UI and the presets and points to the other files through rdfs:seeAlso. Those names must
// match the ones main() writes.
std::string manifest(const std::vector<Program>& programs, const std::string& dspBinary,
                     const std::string& uiBinary) {
    std::ostringstream out;
    out << kPrefixes;
    out << uri(port::kPluginUri) << "\n    a lv2:Plugin , lv2:InstrumentPlugin ;\n"
        << "    lv2:binary <" << dspBinary << "> ;\n    rdfs:seeAlso <talvo.ttl> .\n\n";
    out << uri(port::kUiUri) << "\n    a ui:X11UI ;\n    ui:binary <" << uiBinary << "> ;\n"
        << "    rdfs:seeAlso <talvo_ui.ttl> .\n";
    for (std::size_t n = 0; n < programs.size(); ++n)
        out << "\n"
            << presetUri(int(n)) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uri(port::kPluginUri) << " ;\n    rdfs:label " << quoted(programs[n].name)
            << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    return out.str();
}

// `defaults` must hold one value per entry of `ports`; main() passes the values of the first
// factory program.
std::string description(EmbeddedPlugin& plugin, const std::vector<PortInfo>& ports,
                        const std::vector<float>& defaults, int minorVersion, int microVersion) {
    std::ostringstream out;
    out << kPrefixes;
    out << uri(port::kPluginUri) << "\n    a lv2:Plugin , lv2:InstrumentPlugin , doap:Project ;\n"
        << "    doap:name " << quoted(plugin.effectName()) << " ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(plugin.vendorString()) << " ] ;\n"
        << "    doap:license <https://spdx.org/licenses/MIT> ;\n"
        << "    rdfs:comment " << quoted(kDescription) << " ;\n"
        << "    lv2:minorVersion " << minorVersion << " ;\n"
        << "    lv2:microVersion " << microVersion << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature opts:options , lv2:hardRTCapable , work:schedule , log:log ;\n"
        << "    lv2:extensionData opts:interface , state:interface , work:interface ;\n"
        << "    patch:writable " << uri(kFileProperties[0].uri) << " , "
        << uri(kFileProperties[1].uri) << " ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
        << "    ui:ui " << uri(port::kUiUri) << " ;\n"
        << "    pg:mainOutput " << uri(port::kOutputGroupUri) << " ;\n"
        << "    lv2:port ";
    // The control ports come first, from index 0, because the DSP side takes any port number below
    // kControlPorts as a parameter number. The separator is written after every port, the last
    // included, since the MIDI port always follows.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PortInfo& p = ports[i];
        out << "[\n        a lv2:InputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << i << " ;\n"
            << "        lv2:symbol " << quoted(p.symbol) << " ;\n"
            << "        lv2:name " << quoted(p.name) << " ;\n"
            << "        lv2:default " << number(defaults[i]) << " ;\n"
            << "        lv2:minimum " << number(port::kControlMinimum) << " ;\n"
            << "        lv2:maximum " << number(port::kControlMaximum);
        switch (p.kind) {
        case Kind::continuous:
            break;
        case Kind::toggle:
            out << " ;\n        lv2:portProperty lv2:toggled";
            break;
        case Kind::choice:
            out << " ;\n        lv2:portProperty lv2:enumeration ;\n        lv2:scalePoint ";
            // The separator goes before each point except the first, giving for example "[
            // rdfs:label "Off" ; rdf:value 0.0 ] , [ ... ]".
            for (std::size_t s = 0; s < p.steps.size(); ++s)
                out << (s ? " , " : "") << "[ rdfs:label " << quoted(p.steps[s].text)
                    << " ; rdf:value " << number(p.steps[s].value) << " ]";
            break;
        case Kind::placeholder:
            out << " ;\n        lv2:portProperty pprops:notOnGUI , pprops:notAutomatic";
            break;
        }
        out << "\n    ] , ";
    }
    // One port takes both MIDI and patch messages: Instance::takeEvents sorts them by event type
    // and hands what is not MIDI to the tuning.
    out << "[\n        a lv2:InputPort , atom:AtomPort ;\n"
        << "        lv2:index " << port::kMidiInputPort << " ;\n"
        << "        lv2:symbol \"midi_in\" ;\n        lv2:name \"MIDI In\" ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent , patch:Message ;\n"
        << "        lv2:designation lv2:control\n    ]";
    for (std::uint32_t i = 0; i < 2; ++i) {
        // The same table serves Instance::connect, so the label written for a port is that of the
        // plug-in output whose samples the port receives.
        const std::string label = plugin.outputLabel(port::kPluginOutputOfPort[i]);
        out << " , [\n        a lv2:OutputPort , lv2:AudioPort ;\n"
            << "        lv2:index " << port::kFirstOutputPort + i << " ;\n"
            << "        lv2:symbol " << quoted(symbolFor(label)) << " ;\n"
            << "        lv2:name " << quoted(label) << " ;\n"
            << "        pg:group " << uri(port::kOutputGroupUri) << " ;\n"
            << "        lv2:designation " << (i == 0 ? "pg:left" : "pg:right") << "\n    ]";
    }
    // The tuning's notifications go out here at the end of each run. The minimum size asks the
    // host for a buffer large enough to hold them.
    out << " , [\n        a lv2:OutputPort , atom:AtomPort ;\n"
        << "        lv2:index " << port::kNotifyPort << " ;\n"
        << "        lv2:symbol \"notify\" ;\n        lv2:name \"Notify\" ;\n"
        << "        atom:bufferType atom:Sequence ;\n        atom:supports patch:Message ;\n"
        << "        rsz:minimumSize " << port::kNotifyMinimumBytes << " ;\n"
        << "        lv2:designation lv2:control\n    ]";
    out << " .\n\n"
        << uri(port::kOutputGroupUri) << "\n    a pg:StereoGroup , pg:OutputGroup ;\n"
        << "    lv2:symbol \"output\" ;\n    rdfs:label \"Output\" .\n";
    for (const FileProperty& property : kFileProperties)
        out << "\n"
            << uri(property.uri) << "\n    a lv2:Parameter ;\n    rdfs:label "
            << quoted(property.label) << " ;\n    rdfs:comment " << quoted(property.comment)
            << " ;\n    rdfs:range atom:Path .\n";
    return out.str();
}

// ui:parent is required because EditorUi::create gives up without a parent window, and
// ui:idleInterface because the editor is driven only by the host's idle calls.
std::string uiDescription() {
    std::ostringstream out;
    out << kPrefixes;
    out << uri(port::kUiUri) << "\n    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n"
        << "    lv2:optionalFeature ui:touch , ui:noUserResize , opts:options , urid:map ;\n"
        << "    opts:supportedOption ui:scaleFactor ;\n"
        << "    lv2:extensionData ui:idleInterface .\n";
    return out.str();
}

// `ports` and each program's values must have the same length and order, as they are paired by
// index.
std::string presets(const std::vector<PortInfo>& ports, const std::vector<Program>& programs) {
    std::ostringstream out;
    out << kPrefixes;
    out << uri(port::kKeepTuningKey) << "\n    a rdf:Property ;\n"
        << "    rdfs:label \"keep tuning\" ;\n"
        << "    rdfs:comment \"In a preset's state: the tuning playing stays when the preset is "
           "chosen.\" .\n\n";
    for (std::size_t n = 0; n < programs.size(); ++n) {
        out << presetUri(int(n)) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uri(port::kPluginUri) << " ;\n    rdfs:label " << quoted(programs[n].name)
            << " ;\n    state:state [ " << uri(port::kKeepTuningKey) << " true ] ;\n    lv2:port ";
        // A preset refers to ports by symbol, not by index. Symbols derive from parameter names,
        // so renaming a parameter changes its symbol and breaks presets and sessions that hosts
        // saved with the old one.
        for (std::size_t i = 0; i < ports.size(); ++i)
            out << (i ? " , " : "") << "[ lv2:symbol " << quoted(ports[i].symbol)
                << " ; pset:value " << number(programs[n].values[i]) << " ]";
        out << " .\n\n";
    }
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closed before the check so that an error in flushing the buffered text is noticed too. A
    // failed open also leaves the stream in a failed state, so the single test below covers
    // opening, writing and closing.
    file.close();
    if (!file) {
        std::cerr << "talvo-lv2-ttl: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: talvo-lv2-ttl <bundle folder> <DSP binary> <UI binary>\n";
        return 2;
    }
    const std::string folder = argv[1];
    // Two instances, because probe() overwrites parameters and would spoil the programs read from
    // the same one. Neither renders, so the rate and block size have no effect on what is read.
    auto plugin = EmbeddedPlugin::create(&talvo::createEffect, 48000.0, 512, port::kHostProduct);
    auto prober = EmbeddedPlugin::create(&talvo::createEffect, 48000.0, 512, port::kHostProduct);
    if (!plugin || !prober) {
        std::cerr << "talvo-lv2-ttl: the plug-in could not be created\n";
        return 1;
    }
    // The DSP and the UI are compiled against kControlPorts, which also fixes where the MIDI and
    // audio ports begin. A parameter added to the plug-in must stop the build here until the
    // layout follows.
    if (plugin->parameterCount() != std::int32_t(port::kControlPorts)) {
        std::cerr << "talvo-lv2-ttl: the plug-in has " << plugin->parameterCount()
                  << " parameters; the ports are laid out for " << port::kControlPorts << "\n";
        return 1;
    }

    // The left designation goes to the port carrying the L label, the right to the R.
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::string label = plugin->outputLabel(port::kPluginOutputOfPort[i]);
        // Only the last character of the label is compared: port 0 must end in 'L' and port 1 in
        // 'R', matching the pg:left and pg:right that description() assigns by port number alone.
        if (label.empty() || label.back() != (i == 0 ? 'L' : 'R')) {
            std::cerr << "talvo-lv2-ttl: output port " << i << " is labelled \"" << label
                      << "\", which does not match its designation\n";
            return 1;
        }
    }

    // The programs first, from an instance whose records nothing has touched.
    std::vector<Program> programs;
    for (std::int32_t n = 0; n < plugin->programCount(); ++n) {
        // The program has to be made current first, since getParameter reads the current values.
        plugin->setProgram(n);
        Program program{plugin->programNameIndexed(n), {}};
        for (std::int32_t i = 0; i < plugin->parameterCount(); ++i)
            program.values.push_back(plugin->getParameter(i));
        programs.push_back(program);
    }
    std::vector<PortInfo> ports;
    // Starts with the two fixed symbols that description() writes itself, so a parameter called
    // "Notify" is refused.
    std::set<std::string> symbols = {"midi_in", "notify"};
    for (std::int32_t i = 0; i < prober->parameterCount(); ++i) {
        ports.push_back(probe(*prober, i));
        // The insert reports false for a symbol already present. "Fine Tune" and "FineTune" would
        // both give "fine_tune", and presets, which address ports by symbol, could not tell them
        // apart.
        if (ports.back().symbol.empty() || !symbols.insert(ports.back().symbol).second) {
            std::cerr << "talvo-lv2-ttl: parameter " << i << " (\"" << ports.back().name
                      << "\") gives the symbol \"" << ports.back().symbol << "\", empty or taken\n";
            return 1;
        }
    }

    // The files are written in this order and the first failure skips the rest. Files already
    // written stay in the folder, but the exit code of 1 tells the build that the bundle is
    // incomplete.
    const bool written =
        writeFile(folder + "/manifest.ttl", manifest(programs, argv[2], argv[3])) &&
        writeFile(folder + "/talvo.ttl",
                  description(*plugin, ports, programs[0].values, TALVO_LV2_MINOR_VERSION,
                              TALVO_LV2_MICRO_VERSION)) &&
        writeFile(folder + "/talvo_ui.ttl", uiDescription()) &&
        writeFile(folder + "/presets.ttl", presets(ports, programs));
    return written ? 0 : 1;
}
