// talvo-render: plays a Standard MIDI File (or the built-in demo) through a VST 2 instrument
// into a WAV file, as a DAW would, offline.
#include "demo_song.h"
#include "file_roles.h"
#include "levels.h"
#include "midi_file.h"
#include "plot.h"
#include "presets/name_match.h"
#include "presets/output_file.h"
#include "renderer.h"
#include "session.h"
#include "wav_output.h"

#include "host/host.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitFailure = 1;  // the render could not be written
constexpr int kExitBadInput = 2; // bad arguments, unreadable or malformed input files

const char* const kUsage =
    "usage: talvo-render [options] [song.mid]\n"
    "Plays a Standard MIDI File through a VST 2 instrument into a WAV file. Without a MIDI\n"
    "file it renders the built-in demo to demo.wav.\n"
    "\n"
    "  -o, --output FILE     WAV file to write (default: the MIDI file's name with .wav)\n"
    "      --plugin PATH     VST 2 instrument to load (default: the installed or built\n"
    "                        talvo.so); a bare name is also looked for in VST_PATH\n"
    "      --rate HZ         sample rate (default 44100)\n"
    "      --block FRAMES    block size (default 512)\n"
    "      --format F        16, 24 or float (default 24)\n"
    "      --gain DB         scale the render by DB decibels\n"
    "      --normalize [DBFS]  scale the render so that its peak is DBFS (default -1)\n"
    "      --program P       program by number or name\n"
    "      --set NAME=VALUE  parameter by name or index, normalised value 0..1 (repeatable)\n"
    "      --program-changes  the file's program changes select the plug-in's programs\n"
    "      --channel N       play only MIDI channel N, 1 to 16 (repeatable)\n"
    "      --track N         play only track N of the file (repeatable)\n"
    "      --list-tracks     list the file's tracks: number, notes, channels, name\n"
    "      --tail SECONDS    longest release tail after the last event (default 10)\n"
    "      --load-fxb FILE   load a bank, then --program, --load-fxp and --set apply\n"
    "      --load-fxp FILE   load a program into the current program\n"
    "      --save-fxp FILE   save the current program (after the settings above)\n"
    "      --save-fxb FILE   save the whole bank\n"
    "      --list-programs   list the programs\n"
    "      --list-params     list the parameters: index, name, label, value\n"
    "      --info            the plug-in's identity\n"
    "      --plot FILE.png   also draw the render: waveform and spectrogram\n"
    "      --plot-width PIXELS  width of the picture (default 1200)\n"
    "  -q, --quiet           no progress bar, notes or summary line (warnings remain)\n"
    "  -h, --help            this text\n";

struct Options {
    std::string midiPath;
    std::string outputPath;
    std::string pluginPath;
    std::int64_t rate = 44100;
    std::int64_t block = 512;
    render::SampleFormat format = render::SampleFormat::pcm24;
    std::string program;
    std::vector<std::string> settings;
    double tail = 10.0;
    std::string loadFxp, saveFxp, loadFxb, saveFxb;
    bool listPrograms = false, listParams = false, info = false, quiet = false;
    bool listTracks = false, programChanges = false;
    std::vector<int> channels; // 1..16; empty plays all
    std::vector<int> tracks;   // from 1; empty plays all
    bool gainGiven = false, normalize = false;
    double gainDb = 0.0;
    double normalizeDbfs = render::kDefaultNormalizeDbfs;
    std::string plotPath;
    std::int64_t plotWidth = render::kPlotWidth;
};

int badInput(const std::string& message) {
    std::fprintf(stderr, "talvo-render: %s\n", message.c_str());
    return kExitBadInput;
}

bool parseWhole(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool parseReal(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool parseRealIn(const std::string& text, double low, double high, double& out) {
    double value = 0.0;
    if (!parseReal(text, value) || value < low || value > high)
        return false;
    out = value;
    return true;
}

// The options whose value is kept as given: the member that holds it, or null for any other.
std::string Options::*textOption(const std::string& name) {
    static const struct {
        const char* name;
        std::string Options::*field;
    } kTextOptions[] = {
        {"--output", &Options::outputPath}, {"--plugin", &Options::pluginPath},
        {"--program", &Options::program},   {"--load-fxp", &Options::loadFxp},
        {"--save-fxp", &Options::saveFxp},  {"--load-fxb", &Options::loadFxb},
        {"--save-fxb", &Options::saveFxb},  {"--plot", &Options::plotPath},
    };
    for (const auto& option : kTextOptions)
        if (name == option.name)
            return option.field;
    return nullptr;
}

// The switches: the member each one turns on, or null for any other name.
bool Options::*switchOption(const std::string& name) {
    static const struct {
        const char* name;
        bool Options::*field;
    } kSwitches[] = {
        {"--list-programs", &Options::listPrograms},
        {"--list-params", &Options::listParams},
        {"--info", &Options::info},
        {"--quiet", &Options::quiet},
        {"--list-tracks", &Options::listTracks},
        {"--program-changes", &Options::programChanges},
    };
    for (const auto& option : kSwitches)
        if (name == option.name)
            return option.field;
    return nullptr;
}

// Options whose value is checked. `apply` stores a good value and answers "", or answers what
// to give instead. An optional value is taken from the next argument only when it is a number.
struct CheckedOption {
    const char* name;
    bool optionalValue;
    std::string (*apply)(Options& options, const std::string& value, bool given);
};

const CheckedOption kCheckedOptions[] = {
    {"--rate", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         return parseWhole(v, 8000, 384000, o.rate)
                    ? ""
                    : "give a whole number of Hz from 8000 to 384000";
     }},
    {"--block", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         return parseWhole(v, 1, 8192, o.block) ? ""
                                                : "give a whole number of frames from 1 to 8192";
     }},
    {"--format", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         return render::parseSampleFormat(v, o.format) ? "" : "give 16, 24 or float";
     }},
    {"--set", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         o.settings.push_back(v);
         return "";
     }},
    {"--tail", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         return parseRealIn(v, 0.0, 3600.0, o.tail) ? "" : "give seconds from 0 to 3600";
     }},
    {"--gain", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         o.gainGiven = true;
         return parseRealIn(v, -120.0, 60.0, o.gainDb) ? "" : "give decibels from -120 to 60";
     }},
    {"--normalize", true,
     [](Options& o, const std::string& v, bool given) -> std::string {
         o.normalize = true;
         if (!given)
             return "";
         return parseRealIn(v, -60.0, 0.0, o.normalizeDbfs) ? "" : "give dBFS from -60 to 0";
     }},
    {"--channel", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         std::int64_t channel = 0;
         if (!parseWhole(v, 1, 16, channel))
             return "give a MIDI channel from 1 to 16";
         o.channels.push_back(int(channel));
         return "";
     }},
    {"--track", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         std::int64_t track = 0;
         if (!parseWhole(v, 1, 65535, track))
             return "give a track number from 1 (--list-tracks shows them)";
         o.tracks.push_back(int(track));
         return "";
     }},
    {"--plot-width", false,
     [](Options& o, const std::string& v, bool) -> std::string {
         return parseWhole(v, render::kPlotMinWidth, render::kPlotMaxWidth, o.plotWidth)
                    ? ""
                    : "give a whole number of pixels from " +
                          std::to_string(render::kPlotMinWidth) + " to " +
                          std::to_string(render::kPlotMaxWidth);
     }},
};

const CheckedOption* checkedOption(const std::string& name) {
    for (const CheckedOption& option : kCheckedOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

// The short forms.
std::string longName(const std::string& arg) {
    static const struct {
        const char* shortName;
        const char* longName;
    } kShortNames[] = {{"-o", "--output"}, {"-q", "--quiet"}, {"-h", "--help"}};
    for (const auto& name : kShortNames)
        if (arg == name.shortName)
            return name.longName;
    return arg;
}

// Returns -1 to go on, or an exit status.
int parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = longName(args[i]);
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInline = true;
            }
        }
        // The option's value: given inline, or the next argument.
        std::string v;
        auto need = [&]() {
            if (hasInline) {
                v = inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "talvo-render: %s needs a value\n", arg.c_str());
                return false;
            }
            v = args[++i];
            return true;
        };
        if (std::string Options::*field = textOption(arg)) {
            if (!need())
                return kExitBadInput;
            options.*field = v;
        } else if (const CheckedOption* option = checkedOption(arg)) {
            bool given = true;
            if (option->optionalValue && !hasInline) {
                double number = 0.0;
                given = i + 1 < args.size() && parseReal(args[i + 1], number);
                if (given)
                    v = args[++i];
            } else if (!need()) {
                return kExitBadInput;
            }
            const std::string instead = option->apply(options, v, given);
            if (!instead.empty())
                return badInput(arg + " " + v + ": " + instead);
        } else if (bool Options::*flag = switchOption(arg)) {
            if (hasInline)
                return badInput(arg + " takes no value");
            options.*flag = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return badInput("unknown option " + args[i] + " (--help lists them)");
        } else if (options.midiPath.empty()) {
            options.midiPath = arg;
        } else {
            return badInput("one MIDI file at a time (" + options.midiPath + " and " + arg + ")");
        }
    }
    if (options.gainGiven && options.normalize)
        return badInput("--gain and --normalize both set the level; give one of them");
    if (options.midiPath.empty()) {
        const struct {
            const char* name;
            bool used;
        } kNeedAFile[] = {{"--list-tracks", options.listTracks},
                          {"--channel", !options.channels.empty()},
                          {"--track", !options.tracks.empty()}};
        for (const auto& option : kNeedAFile)
            if (option.used)
                return badInput(std::string(option.name) + " needs a MIDI file");
    }
    return -1;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The plug-in, found from where this program is: next to it, where an installation puts it
// (bin/ and lib/vst/ under one prefix), or where the build tree has it. No path of the build is
// kept in the program, so an installed or moved copy finds its own.
std::string findDefaultPlugin(std::string& looked) {
    std::vector<std::string> candidates;
    char self[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", self, PATH_MAX);
    if (length > 0) {
        const std::string folder = directoryOf(std::string(self, std::size_t(length)));
        candidates.push_back(folder + "/talvo.so");
        candidates.push_back(folder + "/../lib/vst/talvo.so");
        candidates.push_back(folder + "/../../talvo.so");
    }
    for (const std::string& candidate : candidates) {
        if (isFile(candidate)) {
            char resolved[PATH_MAX + 1] = {};
            return realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
        }
        looked += (looked.empty() ? "" : ", ") + candidate;
    }
    return "";
}

// A bare file name given to --plugin: the file in the current folder, or else the first of that
// name (with ".so" added when it has no extension) in the folders of VST_PATH, as hosts search.
std::string findNamedPlugin(const std::string& name) {
    if (isFile(name))
        return "./" + name;
    const char* searchPath = std::getenv("VST_PATH");
    const bool hasExtension = name.find('.') != std::string::npos;
    std::string folders = searchPath ? searchPath : "";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        for (const std::string& file : {name, hasExtension ? std::string() : name + ".so"})
            if (!file.empty() && isFile(folder + "/" + file))
                return folder + "/" + file;
    }
    return "./" + name;
}

std::string defaultOutputFor(const std::string& midiPath) {
    const std::size_t slash = midiPath.find_last_of('/');
    const std::size_t dot = midiPath.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        const std::string swapped = midiPath.substr(0, dot) + ".wav";
        if (swapped != midiPath) // a MIDI file named song.wav
            return swapped;
    }
    return midiPath + ".wav";
}

// Before anything is loaded or written: no output destroys an input or another output, and
// every output can be created. Returns -1 to go on, or an exit status. `wavPath` is empty when
// the run renders nothing.
int checkFiles(const Options& options, const std::string& pluginPath, const std::string& wavPath) {
    std::vector<render::NamedFile> inputs = {
        {options.pluginPath.empty() ? "the plug-in" : "--plugin", pluginPath}};
    if (!options.midiPath.empty())
        inputs.push_back({"the MIDI file", options.midiPath});
    if (!options.loadFxp.empty())
        inputs.push_back({"--load-fxp", options.loadFxp});
    if (!options.loadFxb.empty())
        inputs.push_back({"--load-fxb", options.loadFxb});
    std::vector<render::NamedFile> outputs;
    if (!wavPath.empty()) {
        outputs.push_back({options.outputPath.empty() ? "the default -o" : "-o", wavPath});
        if (!options.plotPath.empty())
            outputs.push_back({"--plot", options.plotPath});
    }
    if (!options.saveFxp.empty())
        outputs.push_back({"--save-fxp", options.saveFxp});
    if (!options.saveFxb.empty())
        outputs.push_back({"--save-fxb", options.saveFxb});
    std::string error;
    if (!render::outputsAreDistinct(inputs, outputs, error))
        return badInput(error);
    for (const render::NamedFile& output : outputs) {
        if (!render::outputIsCreatable(output.path, error)) {
            std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    return -1;
}

class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { finish(); }

    void update(std::int64_t done, std::int64_t song, bool tail, std::int64_t rate) {
        if (!enabled_)
            return;
        const int percent = song > 0 ? int(std::min<std::int64_t>(100, done * 100 / song)) : 100;
        const int step =
            tail ? 1000 + int((done - song) / std::max<std::int64_t>(rate / 10, 1)) : percent;
        if (step == lastStep_)
            return;
        lastStep_ = step;
        constexpr int width = 40;
        char bar[width + 1];
        const int filled = percent * width / 100;
        for (int i = 0; i < width; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[width] = '\0';
        if (tail)
            std::fprintf(stderr, "\r[%s] 100%%  tail %.1f s   ", bar, double(done - song) / rate);
        else
            std::fprintf(stderr, "\r[%s] %3d%%  %.1f s   ", bar, percent, double(done) / rate);
        std::fflush(stderr);
        shown_ = true;
    }

    void finish() {
        if (shown_) {
            std::fprintf(stderr, "\r%*s\r", 72, "");
            std::fflush(stderr);
            shown_ = false;
        }
    }

private:
    bool enabled_;
    bool shown_ = false;
    int lastStep_ = -1;
};

std::unique_ptr<host::Plugin> startPlugin(const host::Library& library, const Options& options,
                                          std::string& error) {
    host::HostConfig config;
    config.vendor = "Talvo";
    config.product = "talvo-render";
    config.sampleRate = float(options.rate);
    config.blockSize = vst2::VstInt32(options.block);
    std::unique_ptr<host::Plugin> plugin = host::Plugin::create(library, config, error);
    if (!plugin)
        return nullptr;
    const vst2::AEffect* effect = plugin->effect();
    if (effect->numOutputs < 1 || effect->numOutputs > 64) {
        error = "has " + std::to_string(effect->numOutputs) + " outputs; 1 to 64 are needed";
        return nullptr;
    }
    if (effect->numInputs < 0 || effect->numInputs > 64 || effect->numParams < 0 ||
        effect->numPrograms < 0) {
        error = "answers impossible counts of inputs, parameters or programs";
        return nullptr;
    }
    if (!effect->processReplacing && !effect->process) {
        error = "has no process function";
        return nullptr;
    }
    plugin->start(float(options.rate), vst2::VstInt32(options.block));
    return plugin;
}

struct Override {
    std::int32_t index;
    float value;
};

bool resolveSettings(host::Plugin& plugin, const std::string& pluginPath,
                     const std::vector<std::string>& settings, std::vector<Override>& overrides,
                     std::string& error) {
    for (const std::string& setting : settings) {
        const std::size_t eq = setting.find_last_of('=');
        if (eq == std::string::npos || eq == 0) {
            error = "--set \"" + setting + "\": give NAME=VALUE";
            return false;
        }
        const std::string name = setting.substr(0, eq);
        const std::string text = setting.substr(eq + 1);
        int index = 0;
        std::string what;
        if (!render::findParameter(plugin, name, index, what)) {
            error = "--set " + setting + ": " + pluginPath + " " + what;
            return false;
        }
        double value = 0.0;
        if (!parseReal(text, value)) {
            error = "--set " + setting + ": \"" + text + "\" is not a number";
            return false;
        }
        if (value < 0.0 || value > 1.0) {
            error = "--set " + setting + ": " + text +
                    " is outside 0..1 (values are normalised); refused";
            return false;
        }
        overrides.push_back({index, float(value)});
    }
    return true;
}

// Resolves the program names of a part against the plug-in's programs.
void resolvePrograms(render::Track& track, const std::vector<std::string>& names, bool quiet) {
    for (render::TimedEvent& event : track.events) {
        if (event.kind != render::TimedEvent::Kind::program)
            continue;
        const std::vector<int> found = render::exactMatches(names, event.programName);
        event.program = found.empty() ? -1 : found.front();
        if (found.empty() && !quiet)
            std::fprintf(stderr,
                         "talvo-render: note: the plug-in has no program \"%s\"; the %s "
                         "part keeps its current program\n",
                         event.programName.c_str(), track.name.c_str());
    }
}

// host/ messages mostly name the file already.
std::string aboutPlugin(const std::string& path, const std::string& error) {
    return error.find(path) != std::string::npos ? error : path + ": " + error;
}

std::string dbfsText(double gain) {
    const double db = std::round(render::gainToDecibels(gain) * 10.0) / 10.0;
    if (std::isinf(db))
        return "-inf dBFS";
    if (db == 0.0) // and so no negative zero; a hair above full scale still shows its sign
        return gain > 1.0 ? "+0.0 dBFS" : "0.0 dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dBFS", db);
    return text;
}

void printWarning(const std::string& text) {
    std::fprintf(stderr, "talvo-render: warning: %s\n", text.c_str());
}

void listTracks(const render::MidiSong& song, std::FILE* out) {
    std::fprintf(out, "%5s  %7s  %-18s %s\n", "track", "notes", "channels", "name");
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        const render::TrackSummary& track = song.tracks[t];
        std::string channels;
        for (int c = 0; c < 16; ++c)
            if (track.channels & (1u << c))
                channels += (channels.empty() ? "" : ",") + std::to_string(c + 1);
        std::fprintf(out, "%5zu  %7lld  %-18s %s\n", t + 1, static_cast<long long>(track.notes),
                     channels.empty() ? "-" : channels.c_str(), track.name.c_str());
    }
}

std::string selectionText(const Options& options) {
    std::string text;
    for (int channel : options.channels)
        text += " --channel " + std::to_string(channel);
    for (int track : options.tracks)
        text += " --track " + std::to_string(track);
    return text.empty() ? text : text.substr(1);
}

// Program switches that name no program of the plug-in keep the current one.
void checkProgramNumbers(render::Track& track, int numPrograms, bool quiet) {
    bool told = false;
    for (render::TimedEvent& event : track.events) {
        if (event.kind != render::TimedEvent::Kind::program || event.program < numPrograms)
            continue;
        if (!told && !quiet)
            std::fprintf(stderr,
                         "talvo-render: note: %s changes to program %d; the plug-in has %d, so "
                         "such changes keep the current program\n",
                         track.name.c_str(), event.program, numPrograms);
        told = true;
        event.program = -1;
    }
}

int run(int argc, char** argv) {
    Options options;
    const int parsed = parseArguments(argc, argv, options);
    if (parsed >= 0)
        return parsed;
    render::installCleanupOnSignals();

    const bool queries = options.listPrograms || options.listParams || options.info ||
                         !options.saveFxp.empty() || !options.saveFxb.empty();
    const bool renderDemo = options.midiPath.empty() && !queries;
    const bool renderSong = !options.midiPath.empty() && !options.listTracks;

    // The song first: a bad file is reported before anything is loaded.
    render::MidiSong song;
    std::string error;
    if (!options.midiPath.empty()) {
        render::MidiSelection keep{options.channels, options.tracks};
        if (!render::readMidiFile(options.midiPath, options.rate, keep, song, error))
            return badInput(error);
        for (int track : options.tracks)
            if (std::size_t(track) > song.tracks.size())
                return badInput(options.midiPath + ": --track " + std::to_string(track) +
                                ": the file has " + std::to_string(song.tracks.size()) +
                                (song.tracks.size() == 1 ? " track" : " tracks") +
                                " (--list-tracks shows them)");
        for (const std::string& warning : song.warnings)
            printWarning(warning);
    }
    if (options.listTracks) {
        listTracks(song, stdout);
        if (!queries)
            return 0;
    }

    std::string pluginPath = options.pluginPath;
    // A bare file name means the file here or in VST_PATH, not a search of the system's library
    // folders.
    if (!pluginPath.empty() && pluginPath.find('/') == std::string::npos)
        pluginPath = findNamedPlugin(pluginPath);
    if (pluginPath.empty()) {
        std::string looked;
        pluginPath = findDefaultPlugin(looked);
        if (pluginPath.empty())
            return badInput("the plug-in talvo.so was not found (looked in " + looked +
                            "); give --plugin PATH");
    }
    const std::string outputPath = !options.outputPath.empty() ? options.outputPath
                                   : renderSong                ? defaultOutputFor(options.midiPath)
                                                               : "demo.wav";
    const int checked = checkFiles(options, pluginPath, renderDemo || renderSong ? outputPath : "");
    if (checked >= 0)
        return checked;
    std::unique_ptr<host::Library> library = host::Library::open(pluginPath, error);
    if (!library)
        return badInput(aboutPlugin(pluginPath, error));
    std::unique_ptr<host::Plugin> plugin = startPlugin(*library, options, error);
    if (!plugin)
        return badInput(aboutPlugin(pluginPath, error));

    std::string warning;
    if (!options.loadFxb.empty() && !render::loadBankFile(*plugin, options.loadFxb, warning, error))
        return badInput(error);
    if (!warning.empty())
        printWarning(warning);
    if (!options.program.empty()) {
        int program = 0;
        if (!render::findProgram(*plugin, options.program, program, error))
            return badInput("--program: " + pluginPath + " " + error);
        plugin->dispatch(vst2::effSetProgram, 0, program);
    }
    warning.clear();
    if (!options.loadFxp.empty() &&
        !render::loadProgramFile(*plugin, options.loadFxp, warning, error))
        return badInput(error);
    if (!warning.empty())
        printWarning(warning);
    std::vector<Override> overrides;
    if (!resolveSettings(*plugin, pluginPath, options.settings, overrides, error))
        return badInput(error);
    for (const Override& o : overrides)
        plugin->setParameter(o.index, o.value);

    if (!options.saveFxp.empty() && !render::saveProgramFile(*plugin, options.saveFxp, error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!options.saveFxb.empty() && !render::saveBankFile(*plugin, options.saveFxb, error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    if (options.info)
        render::printInfo(*plugin, pluginPath, stdout);
    if (options.listPrograms)
        render::listPrograms(*plugin, stdout);
    if (options.listParams)
        render::listParameters(*plugin, stdout);
    if (!renderDemo && !renderSong)
        return 0;

    // The parts and the plug-in instances that play them.
    std::vector<render::Track> tracks;
    std::vector<std::unique_ptr<host::Plugin>> demoPlugins;
    std::vector<render::Part> parts;
    std::string plotProgram;
    if (renderSong) {
        const bool anyNote = std::any_of(song.track.events.begin(), song.track.events.end(),
                                         [](const render::TimedEvent& e) {
                                             return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
                                         });
        if (!anyNote && !options.quiet)
            std::fprintf(stderr, "talvo-render: note: %s%s%s holds no notes\n",
                         options.midiPath.c_str(),
                         options.channels.empty() && options.tracks.empty() ? "" : " with ",
                         selectionText(options).c_str());
        if (options.programChanges) {
            render::programChangesToSwitches(song.track);
            checkProgramNumbers(song.track, plugin->effect()->numPrograms, options.quiet);
        }
        tracks.push_back(std::move(song.track));
        plotProgram = "program " + std::to_string(plugin->dispatch(vst2::effGetProgram)) + " \"" +
                      plugin->programName() + "\"" +
                      (options.programChanges ? " and the file's program changes" : "");
    } else {
        if (!options.quiet && (!options.program.empty() || !options.loadFxp.empty() ||
                               !options.loadFxb.empty() || options.programChanges))
            std::fprintf(stderr, "talvo-render: note: the demo chooses its own programs; "
                                 "--program, --program-changes and loaded presets apply to MIDI "
                                 "files\n");
        tracks = render::demoTracks(options.rate);
        plotProgram = "the demo's own programs";
    }
    const std::vector<std::string> names = render::programNames(*plugin);
    for (render::Track& track : tracks) {
        render::Part part;
        if (renderSong) {
            part.plugin = plugin.get();
        } else {
            demoPlugins.push_back(startPlugin(*library, options, error));
            if (!demoPlugins.back())
                return badInput(aboutPlugin(pluginPath, error));
            part.plugin = demoPlugins.back().get();
            resolvePrograms(track, names, options.quiet);
        }
        // Settings outlast the part's program switches.
        for (const Override& o : overrides)
            part.overrides.emplace_back(o.index, o.value);
        part.track = &track;
        parts.push_back(part);
    }
    if (!renderSong)
        plugin.reset();

    const int channels = parts.front().plugin->effect()->numOutputs;
    render::WavOutput wav;
    if (!wav.open(outputPath, channels, int(options.rate), options.format, error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    // Normalising needs the whole render's peak before the first sample is written: until then
    // the render waits, as 32-bit floats, in a temporary file next to the output.
    render::FloatSpool spool;
    render::OutputTarget spoolBeside;
    if (options.normalize && (!render::resolveOutputTarget(outputPath, spoolBeside, error) ||
                              !spool.open(render::temporaryFolderFor(spoolBeside), error))) {
        std::fprintf(stderr, "talvo-render: %s: %s\n", outputPath.c_str(), error.c_str());
        return kExitFailure;
    }
    float gain = options.gainGiven ? float(render::decibelsToGain(options.gainDb)) : 1.0f;
    std::unique_ptr<render::ScaledWriter> writer;
    if (!options.normalize)
        writer = std::make_unique<render::ScaledWriter>(wav, channels, gain);
    render::RenderSettings settings;
    settings.blockSize = std::int32_t(options.block);
    settings.sampleRate = std::int32_t(options.rate);
    settings.tailSeconds = options.tail;
    settings.keepMono = !options.plotPath.empty();
    ProgressBar bar(!options.quiet && isatty(STDERR_FILENO));
    render::RenderResult result;
    const bool rendered = render::renderParts(
        parts, settings,
        [&](const float* frames, std::int64_t count, std::string& why) {
            return writer ? writer->write(frames, count, why)
                          : spool.append(frames, std::size_t(count) * std::size_t(channels), why);
        },
        [&](std::int64_t done, std::int64_t total, bool tail) {
            bar.update(done, total, tail, options.rate);
        },
        result, error);
    bar.finish();
    bool written = rendered;
    if (written && options.normalize) {
        gain = render::normalizingGain(result.peak, options.normalizeDbfs);
        writer = std::make_unique<render::ScaledWriter>(wav, channels, gain);
        written = spool.replay(
            channels,
            [&](const float* frames, std::int64_t count, std::string& why) {
                return writer->write(frames, count, why);
            },
            error);
    }
    if (!written || !wav.commit(error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    const float peak = writer->peak();
    const bool integer = options.format != render::SampleFormat::float32;
    const std::int64_t clipped = integer ? writer->beyondFullScale() : 0;
    if (!options.plotPath.empty()) {
        if (gain != 1.0f)
            for (float& sample : result.mono)
                sample *= gain;
        render::PlotInfo plot;
        plot.width = int(options.plotWidth);
        plot.title = (renderSong ? options.midiPath : std::string("the built-in demo")) + "  |  " +
                     plotProgram + "  |  peak " + dbfsText(peak);
        if (!render::writePlot(options.plotPath, result.mono, int(options.rate), plot, error)) {
            std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
            return kExitFailure;
        }
    }
    // Warnings about the written file stay on even with --quiet.
    if (result.nonFinite > 0)
        printWarning(std::to_string(result.nonFinite) +
                     " samples were NaN or infinite and were written as 0");
    if (clipped > 0)
        printWarning(outputPath + ": " + std::to_string(clipped) +
                     " samples clipped at full scale (peak " + dbfsText(peak) +
                     "); use --format float, --gain or --normalize");
    if (options.quiet)
        return 0;
    if (result.tailCut)
        std::fprintf(stderr,
                     "talvo-render: note: the tail was cut at %.1f s (--tail) while still "
                     "above %.0f dBFS\n",
                     options.tail, render::kSilenceDbfs);
    if (!integer && peak > 1.0f)
        std::fprintf(stderr, "talvo-render: note: the float file peaks above full scale; players "
                             "and integer formats clip it\n");
    const double seconds = double(result.frames) / double(options.rate);
    const double factor = result.cpuSeconds > 0.0 ? seconds / result.cpuSeconds : 0.0;
    std::string levels = "peak " + dbfsText(peak);
    if (gain != 1.0f) {
        char text[48];
        std::snprintf(text, sizeof text, " (gain %+.1f dB)", render::gainToDecibels(gain));
        levels += text;
    }
    if (clipped > 0)
        levels += ", " + std::to_string(clipped) + " samples clipped";
    std::printf("%s: %.2f s of audio (%s), %s, %.0fx realtime\n", outputPath.c_str(), seconds,
                render::sampleFormatName(options.format), levels.c_str(), factor);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
