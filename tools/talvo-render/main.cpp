// talvo-render: plays a Standard MIDI File (or the built-in demo) through a VST 2 instrument
// into a WAV file, as a DAW would, offline.
#include "demo_song.h"
#include "file_roles.h"
#include "levels.h"
#include "midi_file.h"
#include "plot.h"
#include "presets/name_match.h"
#include "presets/output_file.h"
#include "presets/tuning_files.h"
#include "renderer.h"
#include "session.h"
#include "wav_output.h"

#include "host/host.h"
#include "tuning/tuning_payload.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Stages of the run return an int: -1 means go on to the next stage, anything from 0 up is the
// exit status of the whole program. Both constants must therefore stay non-negative, and a stage
// that has finished the job early, such as --help, returns 0.
constexpr int kExitFailure = 1;  // the render could not be written
constexpr int kExitBadInput = 2; // bad arguments, unreadable or malformed input files

// Printed on stdout by --help. The text is kept by hand: a row added to the option tables below is
// parsed and suggested at once, but shows up here only when a line is written for it, and the
// defaults and ranges quoted here repeat those in Options and kCheckedOptions.
const char* const kUsage =
    "usage: talvo-render [options] [song.mid]\n"
    "Plays a Standard MIDI File (.mid, or RIFF MIDI .rmi) through a VST 2 instrument into a WAV\n"
    "file. Without a MIDI file it renders the built-in demo to demo.wav.\n"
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
    "      --channel N       play only MIDI channel N, 1 to 16 (repeatable); without it,\n"
    "                        the drums (channel 10) are left out when other channels play\n"
    "      --all-channels    play every channel, the drums included\n"
    "      --track N         play only track N of the file (repeatable)\n"
    "      --list-tracks     list the file's tracks: number, notes, channels (drums\n"
    "                        marked), name\n"
    "      --tail SECONDS    longest release tail after the last event (default 10)\n"
    "      --tuning FILE.scl  play in a Scala scale (standard map: note 60 its first\n"
    "                        degree, A4 = 440 Hz)\n"
    "      --keymap FILE.kbm  a Scala keyboard map for the scale\n"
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
    "  -h, --help            this text\n"
    "      --version         the program's version\n";

// What the command line asked for. An empty string means the option was not given, so "--output="
// acts like no --output at all. The numbers are 64-bit because parseWhole stores that type; the
// ranges in kCheckedOptions are what makes the later narrowing to int or float lossless, for
// example a block of at most 8192.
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
    bool listTracks = false, programChanges = false, allChannels = false;
    std::vector<int> channels; // 1..16; empty plays all
    std::vector<int> tracks;   // from 1; empty plays all
    // gainGiven is kept apart from gainDb so that an explicit "--gain 0" still counts as a choice
    // of level and conflicts with --normalize.
    bool gainGiven = false, normalize = false;
    double gainDb = 0.0;
    double normalizeDbfs = render::kDefaultNormalizeDbfs;
    std::string plotPath;
    std::int64_t plotWidth = render::kPlotWidth;
    std::string tuningPath, keymapPath;
    // Filled by run() before any plug-in is started, since startPlugin sends it to every instance
    // it creates, the demo's included.
    std::string tuningPayload; // read from the two files; empty without --tuning
};

// Returns the status as well as printing, so that a caller can report and leave in one statement.
int badInput(const std::string& message) {
    std::fprintf(stderr, "talvo-render: %s\n", message.c_str());
    return kExitBadInput;
}

// The whole text must be a number: strtoll stops at the first character it can't use, so "512x"
// leaves end on 'x' and is refused, and "abc" leaves it on 'a'. errno is cleared first because
// strtoll sets it on overflow but never resets it. `out` keeps its old value on failure.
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

// Works like parseWhole, for decimals. strtod also accepts "inf" and "nan", which would slip
// through or confuse later range checks, so only finite values pass; "1e999" overflows and is
// refused through errno.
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

// Both bounds are included. The value goes through a local so that `out` keeps its default when
// the text is a number but out of range.
bool parseRealIn(const std::string& text, double low, double high, double& out) {
    double value = 0.0;
    if (!parseReal(text, value) || value < low || value > high)
        return false;
    out = value;
    return true;
}

// The options whose value is kept as given, and the member that holds it.
const struct {
    // The long form with its dashes; longName has already turned "-o" into "--output" by the time
    // it is compared, and optionSuggestion relies on the two leading dashes being there.
    const char* name;
    // A pointer to a member, so that one loop can store into whichever string of Options belongs
    // to the name. Giving such an option twice keeps the last value.
    std::string Options::*field;
} kTextOptions[] = {
    {"--output", &Options::outputPath}, {"--plugin", &Options::pluginPath},
    {"--program", &Options::program},   {"--load-fxp", &Options::loadFxp},
    {"--save-fxp", &Options::saveFxp},  {"--load-fxb", &Options::loadFxb},
    {"--save-fxb", &Options::saveFxb},  {"--plot", &Options::plotPath},
    {"--tuning", &Options::tuningPath}, {"--keymap", &Options::keymapPath},
};

// The member that holds a text option's value, or null for any other name.
std::string Options::*textOption(const std::string& name) {
    for (const auto& option : kTextOptions)
        if (name == option.name)
            return option.field;
    return nullptr;
}

// The switches, and the member each one turns on.
const struct {
    const char* name;
    bool Options::*field;
} kSwitches[] = {
    {"--list-programs", &Options::listPrograms},
    {"--list-params", &Options::listParams},
    {"--info", &Options::info},
    {"--quiet", &Options::quiet},
    {"--list-tracks", &Options::listTracks},
    {"--program-changes", &Options::programChanges},
    {"--all-channels", &Options::allChannels},
};

// The member a switch turns on, or null for any other name.
bool Options::*switchOption(const std::string& name) {
    for (const auto& option : kSwitches)
        if (name == option.name)
            return option.field;
    return nullptr;
}

// Options whose value is checked. `apply` stores a good value and answers "", or answers what
// to give instead. An optional value is taken from the next argument only when it is a number.
struct CheckedOption {
    const char* name;
    // True lets the option stand alone. `apply` then gets given == false and an empty value, and
    // has to fall back on the default itself.
    bool optionalValue;
    // Plain function pointers are enough because none of the lambdas captures anything: all they
    // change is reached through `options`. The answer completes a message of the form "--rate 5:
    // give a whole number ...", so it is worded as an instruction.
    std::string (*apply)(Options& options, const std::string& value, bool given);
};

// Each row checks one value on its own. Rules that involve two options, such as --gain with
// --normalize, wait until parseArguments has seen all arguments, so that their order on the
// command line does not matter.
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
         // Only collected here: whether the name exists can't be known until the plug-in is
         // loaded, so resolveSettings does the checking.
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
         // A bare --normalize leaves normalizeDbfs at its default of -1 dBFS.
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
         // The upper bound only keeps the number within what int can hold comfortably; whether the
         // file has that many tracks is checked in readSong, once it has been read.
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

// The pointer refers to a row of the static table, so it stays valid for the whole run.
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

// "; did you mean --normalize?" for a mistyped option, or "".
std::string optionSuggestion(const std::string& typed) {
    std::vector<std::string> names = {"--help", "--version"};
    for (const auto& option : kTextOptions)
        names.push_back(option.name);
    for (const auto& option : kSwitches)
        names.push_back(option.name);
    for (const CheckedOption& option : kCheckedOptions)
        names.push_back(option.name);
    // The typed text is compared without its dashes, so "-rate" can still lead to --rate. Text
    // that is all dashes, or has a single letter after them, gets no suggestion: one letter would
    // be too little to go by.
    const std::size_t dashes = typed.find_first_not_of('-');
    if (dashes == std::string::npos || typed.size() - dashes < 2)
        return "";
    // Drops the "--" of each name to match the stripped input; the joining code below puts it
    // back.
    for (std::string& name : names)
        name.erase(0, 2);
    // The answers are indices into `names`, which is why the list must keep its order until the
    // text is built.
    const std::vector<int> close = render::closeMatches(names, typed.substr(dashes), 3);
    std::string text;
    // Three matches a, b and c become "; did you mean --a, --b or --c?", two become "; did you
    // mean --a or --b?". The first test has to come first, or a single match would start with " or
    // --".
    for (std::size_t i = 0; i < close.size(); ++i)
        text += (i == 0                  ? "; did you mean --"
                 : i + 1 == close.size() ? " or --"
                                         : ", --") +
                names[std::size_t(close[i])];
    return text.empty() ? text : text + "?";
}

// The name must be longer than the extension, so a file called just ".png" is refused. Only the
// last path component counts, and ".PNG" passes too.
bool hasPngExtension(const std::string& path) {
    const std::string name = render::baseOf(path);
    return name.size() > 4 && render::equalsIgnoringCase(name.substr(name.size() - 4), ".png");
}

// Returns -1 to go on, or an exit status.
int parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = longName(args[i]);
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first '=', so "--set=NAME=0.5" gives the option "--set" and the value
            // "NAME=0.5", and a file name may contain '=' itself.
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasInline = true;
            }
        }
        // The option's value: given inline, or the next argument.
        std::string v;
        // Captures `i` by reference: taking the next argument also steps over it, so the loop does
        // not read it again as an option. The next argument is taken whatever it looks like, even
        // when it starts with a dash.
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
            // An inline value goes through need() as usual, so "--normalize=" with nothing after
            // it is an error, not a bare --normalize.
            if (option->optionalValue && !hasInline) {
                double number = 0.0;
                // Looks ahead without consuming. In "--normalize -3 song.mid" the "-3" is a number
                // and becomes the level; in "--normalize song.mid" the name fails parseReal, stays
                // in place and is read as the MIDI file on the next turn. A number outside the
                // range is still taken, and then refused by `apply`.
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
            // Refusing a value here stops "--quiet=no" from turning quiet on.
            if (hasInline)
                return badInput(arg + " takes no value");
            options.*flag = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("talvo-render %s\n", TALVO_VERSION);
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return badInput("unknown option " + args[i] + optionSuggestion(arg) +
                            " (--help lists them)");
        } else if (options.midiPath.empty()) {
            options.midiPath = arg;
        } else {
            return badInput("one MIDI file at a time (" + options.midiPath + " and " + arg + ")");
        }
    }
    // From here on the options contradict each other rather than being wrong one by one.
    // renderToFile relies on the first check: it treats the fixed gain and normalising as
    // exclusive.
    if (options.gainGiven && options.normalize)
        return badInput("--gain and --normalize both set the level; give one of them");
    if (options.allChannels && !options.channels.empty())
        return badInput("--all-channels and --channel both choose the channels; give one of them");
    if (!options.keymapPath.empty() && options.tuningPath.empty())
        return badInput("--keymap " + options.keymapPath + ": a keyboard map needs --tuning");
    // Checked now because the picture is drawn last: a wrong name would otherwise come to light
    // only after the whole render.
    if (!options.plotPath.empty() && !hasPngExtension(options.plotPath))
        return badInput("--plot " + options.plotPath +
                        ": the picture is a PNG file; give a name that ends in .png");
    if (options.midiPath.empty()) {
        // These options choose from a file's tracks or channels and would mean nothing for the
        // demo, so they are refused rather than ignored. This also guarantees that listTracks is
        // never set without a midiPath, which rendersDemo counts on.
        const struct {
            const char* name;
            bool used;
        } kNeedAFile[] = {{"--list-tracks", options.listTracks},
                          {"--channel", !options.channels.empty()},
                          {"--all-channels", options.allChannels},
                          {"--track", !options.tracks.empty()}};
        for (const auto& option : kNeedAFile)
            if (option.used)
                return badInput(std::string(option.name) + " needs a MIDI file");
    }
    return -1;
}

// Follows symbolic links, since stat does, so a link to a plug-in counts as a file. A folder or a
// device does not, and neither does a path that can't be examined.
bool isFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The plug-in, found from where this program is: next to it, where an installation puts it
// (bin/ and lib/vst/ under one prefix), or where the build tree has it. No path of the build is
// kept in the program, so an installed or moved copy finds its own.
std::string findDefaultPlugin(std::string& looked) {
    std::vector<std::string> candidates;
    // readlink writes no terminating zero and reports the length instead, so the string is built
    // from that length. On failure it returns -1 and no candidate is added.
    char self[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", self, PATH_MAX);
    if (length > 0) {
        const std::string folder = render::folderOf(std::string(self, std::size_t(length)));
        candidates.push_back(folder + "/talvo.so");
        candidates.push_back(folder + "/../lib/vst/talvo.so");
        candidates.push_back(folder + "/../../talvo.so");
    }
    for (const std::string& candidate : candidates) {
        if (isFile(candidate)) {
            // Resolving removes the "/../" parts, so that messages and the identity show a plain
            // path. If it fails, the candidate itself is still usable.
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
    // The limit is inclusive so that a text without a colon, or the piece after the last one, gets
    // its turn; `start` moves past the end after that and the loop stops. Empty pieces, as in
    // "/a::/b", are skipped and do not stand for the current folder.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        // The second entry is empty for a name that already has a dot, and the test below skips
        // it, so "synth.so" is never looked for as "synth.so.so".
        for (const std::string& file : {name, hasExtension ? std::string() : name + ".so"})
            if (!file.empty() && isFile(folder + "/" + file))
                return folder + "/" + file;
    }
    return "./" + name;
}

// Swaps the extension: "songs/a.mid" gives "songs/a.wav". The dot must lie beyond the last slash
// and not directly after it, so "set.1/song" becomes "set.1/song.wav" and "songs/.mid" becomes
// "songs/.mid.wav" instead of losing part of the path.
std::string defaultOutputFor(const std::string& midiPath) {
    const std::size_t slash = midiPath.find_last_of('/');
    const std::size_t dot = midiPath.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
        const std::string swapped = midiPath.substr(0, dot) + ".wav";
        // For song.wav the swap would give the input's own name; falling through gives
        // song.wav.wav instead.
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
    if (!options.tuningPath.empty())
        inputs.push_back({"--tuning", options.tuningPath});
    if (!options.keymapPath.empty())
        inputs.push_back({"--keymap", options.keymapPath});
    std::vector<render::NamedFile> outputs;
    // The picture is listed only together with the WAV because it is drawn from the render: a run
    // that renders nothing writes neither, and should not fail over a path it won't use.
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

// Redraws one line on stderr by returning to its start with "\r". update() may be called as often
// as the renderer likes, since it prints only when the shown step changes. The line has to be
// cleared with finish() before anything else is printed to the terminal; the destructor does so on
// paths that leave early.
class ProgressBar {
public:
    explicit ProgressBar(bool enabled) : enabled_(enabled) {}
    ~ProgressBar() { finish(); }

    void update(std::int64_t done, std::int64_t song, bool tail, std::int64_t rate) {
        if (!enabled_)
            return;
        // Capped at 100 because `done` goes on growing through the tail. A song of length 0 counts
        // as complete, which also avoids the division by zero.
        const int percent = song > 0 ? int(std::min<std::int64_t>(100, done * 100 / song)) : 100;
        // One number stands for what is on screen. Within the song it is the percentage, 0 to 100;
        // in the tail it is 1000 plus tenths of a second, so the two can't be confused. At 44100
        // Hz a tenth is 4410 frames, and 8820 frames into the tail give step 1002.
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
            // Overwrites the line with 72 blanks, wider than the 42 characters of the bar and the
            // text after it, and leaves the cursor at the start for the next message.
            std::fprintf(stderr, "\r%*s\r", 72, "");
            std::fflush(stderr);
            shown_ = false;
        }
    }

private:
    bool enabled_;
    bool shown_ = false;
    // -1 matches no step, so the first update is drawn even at 0 percent.
    int lastStep_ = -1;
};

// Creates an instance, checks what it reports about itself, starts it and hands it the tuning.
// Returns null on failure, with `error` worded to follow the plug-in's path ("has no process
// function"), which the callers add through aboutPlugin. An instance refused halfway is released
// by the unique_ptr.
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
    // The counts come from the plug-in and are checked before start(), as later code relies on
    // them: numOutputs becomes the WAV's channel count and numPrograms the limit for program
    // changes.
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
    // Sent to a started instance, with the payload's size as the value and its bytes as the
    // pointer. Only the answer 1 counts as accepted, so a plug-in that doesn't know the selector
    // and answers 0 is refused here, instead of playing the song in its usual tuning.
    if (!options.tuningPayload.empty() &&
        plugin->dispatch(vst2::effVendorSpecific, talvo::kTuningSelector,
                         vst2::VstIntPtr(options.tuningPayload.size()),
                         const_cast<char*>(options.tuningPayload.data())) != 1) {
        error = "takes no tuning (--tuning plays Talvo in a scale)";
        return nullptr;
    }
    return plugin;
}

// One --set with its name already resolved to a parameter index. The index holds for every
// instance from the same library, which is how the demo's instances can use it.
struct Override {
    std::int32_t index;
    float value;
};

// Turns the texts into index and value pairs without touching the parameters. The caller applies
// them only when all have been accepted, so a mistake in the last --set leaves none of them half
// done.
bool resolveSettings(host::Plugin& plugin, const std::string& pluginPath,
                     const std::vector<std::string>& settings, std::vector<Override>& overrides,
                     std::string& error) {
    for (const std::string& setting : settings) {
        // Splits at the last '=', so a parameter name may contain one: "a=b=0.5" sets "a=b" to
        // 0.5. A missing name, as in "=0.5", is refused along with a missing '='; a missing value
        // is caught below as not being a number.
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
        // Out of range is an error and not clamped, because it usually means that a value in the
        // parameter's own unit was given, such as 440 for Hz.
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

// Rounds to a tenth before deciding on the sign. A gain of 0.5 gives "-6.0 dBFS"; 1.004 is about
// 0.03 dB and rounds to zero, but is shown as "+0.0 dBFS" so that a peak just above full scale can
// be told from one exactly at it.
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

// Takes no notice of --quiet, unlike the notes, which each check it where they are printed.
void printWarning(const std::string& text) {
    std::fprintf(stderr, "talvo-render: warning: %s\n", text.c_str());
}

// Shows the summaries of the file's tracks, numbered from 1 as --track expects them. In the
// channel mask bit 0 is channel 1, so a mask with bits 0 and 9 set reads "1,10 (drums)".
void listTracks(const render::MidiSong& song, std::FILE* out) {
    std::fprintf(out, "%5s  %7s  %-18s %s\n", "track", "notes", "channels", "name");
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        const render::TrackSummary& track = song.tracks[t];
        std::string channels;
        for (int c = 0; c < 16; ++c)
            if (track.channels & (1u << c))
                channels += (channels.empty() ? "" : ",") + std::to_string(c + 1) +
                            (c + 1 == render::kDrumChannel ? " (drums)" : "");
        std::fprintf(out, "%5zu  %7lld  %-18s %s\n", t + 1, static_cast<long long>(track.notes),
                     channels.empty() ? "-" : channels.c_str(), track.name.c_str());
    }
}

// Rebuilds the selection as it would be typed, for example "--channel 3 --track 2", to explain why
// a song holds no notes. Each piece starts with a space, and the first one is cut off at the end.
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

// What the stages of one run hand on to each other.
struct Inputs {
    render::MidiSong song;
    std::string pluginPath;
    std::string outputPath;
    std::unique_ptr<host::Library> library;
    std::unique_ptr<host::Plugin> plugin; // settings applied
    std::vector<Override> overrides;      // --set, applied again after program switches
};

// `parts` holds pointers to elements of `tracks` and to the plug-ins, so it is only good as long
// as `tracks` neither grows nor shrinks. For a song the plug-in belongs to Inputs, which has to
// outlive this struct.
struct Parts {
    std::vector<render::Track> tracks;
    std::vector<std::unique_ptr<host::Plugin>> demoPlugins; // one per demo part
    std::vector<render::Part> parts;
    std::string programText; // for the plot's title
};

// Filled by renderToFile and read by writePlot and report. result.peak is the level before the
// gain, `peak` the level in the file.
struct Written {
    render::RenderResult result;
    float gain = 1.0f;        // applied to the whole render
    float peak = 0.0f;        // after the gain
    std::int64_t clipped = 0; // samples beyond full scale in an integer file
};

// The channels whose notes a track plays: bit c for channel c + 1.
std::uint32_t channelsPlayed(const render::Track& track) {
    std::uint32_t channels = 0;
    for (const render::TimedEvent& e : track.events)
        if (e.kind == render::TimedEvent::Kind::midi && (e.bytes[0] & 0xF0) == 0x90 &&
            e.bytes[2] > 0)
            channels |= 1u << (e.bytes[0] & 0x0F);
    return channels;
}

// Together with asksQueries and rendersDemo this decides what a run does. A song is rendered even
// when lists or presets are asked for as well, after they are done, while --list-tracks replaces
// the render.
bool rendersSong(const Options& options) {
    return !options.midiPath.empty() && !options.listTracks;
}

// Presets to save, or lists and the identity to print.
bool asksQueries(const Options& options) {
    return options.listPrograms || options.listParams || options.info || !options.saveFxp.empty() ||
           !options.saveFxb.empty();
}

// Without a MIDI file, any query means that the user wanted the answer and not a demo.wav, so the
// demo plays only when nothing else was asked.
bool rendersDemo(const Options& options) {
    return options.midiPath.empty() && !asksQueries(options);
}

// The notes of the kept tracks by channel: element c counts channel c + 1.
std::array<std::int64_t, 16> notesByChannel(const render::MidiSong& song,
                                            const std::vector<int>& tracks) {
    std::array<std::int64_t, 16> notes{};
    for (std::size_t t = 0; t < song.tracks.size(); ++t)
        if (tracks.empty() || std::find(tracks.begin(), tracks.end(), int(t + 1)) != tracks.end())
            for (std::size_t c = 0; c < notes.size(); ++c)
                notes[c] += song.tracks[t].notesOnChannel[c];
    return notes;
}

// The song first: a bad file is reported before anything is loaded. One mono voice cannot play
// drums, so unless the channels are chosen the General MIDI drum channel is left out of a song
// that has notes elsewhere.
int readSong(const Options& options, render::MidiSong& song) {
    render::MidiSelection keep{options.channels, options.tracks};
    std::string error;
    if (!render::readMidiFile(options.midiPath, options.rate, keep, song, error))
        return badInput(error);
    // Can't be checked earlier, as the number of tracks is known only once the file is read.
    for (int track : options.tracks)
        if (std::size_t(track) > song.tracks.size())
            return badInput(options.midiPath + ": --track " + std::to_string(track) +
                            ": the file has " + std::to_string(song.tracks.size()) +
                            (song.tracks.size() == 1 ? " track" : " tracks") +
                            " (--list-tracks shows them)");
    for (const std::string& warning : song.warnings)
        printWarning(warning);
    const std::array<std::int64_t, 16> notes = notesByChannel(song, options.tracks);
    const std::int64_t drums = notes[render::kDrumChannel - 1];
    // The sum over all channels exceeds the drums only if some other channel has notes: with 40
    // drum notes and 200 others, 240 > 40. A file of drums alone, or a --track that selects just
    // the drum track, gives equality and keeps its drums, as leaving them out would render
    // silence.
    const bool otherNotes = std::accumulate(notes.begin(), notes.end(), std::int64_t{0}) > drums;
    if (options.channels.empty() && !options.allChannels && drums > 0 && otherNotes) {
        // Only the merged track that will be played loses the channel. song.tracks still describes
        // the whole file, so --list-tracks shows the drums too.
        render::dropChannel(song.track, render::kDrumChannel);
        if (rendersSong(options) && !options.quiet)
            std::fprintf(stderr,
                         "talvo-render: note: %s: the drums on channel %d (%lld %s) are left "
                         "out; --channel %d plays them alone, --all-channels plays every "
                         "channel\n",
                         options.midiPath.c_str(), render::kDrumChannel,
                         static_cast<long long>(drums), drums == 1 ? "note" : "notes",
                         render::kDrumChannel);
    }
    return -1;
}

// A program chosen by a name that other programs share: which one was taken, and the others.
void noteSharedName(const std::vector<std::string>& names, const Options& options, int taken) {
    const std::vector<int> same = render::exactMatches(names, options.program);
    if (same.size() < 2 || options.quiet)
        return;
    std::string others;
    for (int program : same)
        if (program != taken)
            others += (others.empty() ? "" : ", ") + std::to_string(program);
    std::fprintf(stderr,
                 "talvo-render: note: %zu programs are named \"%s\"; program %d is taken, "
                 "--program %s plays the other%s\n",
                 same.size(), names[std::size_t(taken)].c_str(), taken, others.c_str(),
                 same.size() > 2 ? "s" : "");
}

// --load-fxb, --program, --load-fxp and --set, in that order.
int applySettings(const Options& options, Inputs& in) {
    host::Plugin& plugin = *in.plugin;
    std::string warning, error;
    if (!options.loadFxb.empty() && !render::loadBankFile(plugin, options.loadFxb, warning, error))
        return badInput(error);
    if (!warning.empty())
        printWarning(warning);
    if (!options.program.empty()) {
        int program = 0;
        if (!render::findProgram(plugin, options.program, program, error))
            return badInput("--program: " + in.pluginPath + " " + error);
        plugin.dispatch(vst2::effSetProgram, 0, program);
        noteSharedName(render::programNames(plugin), options, program);
    }
    // The string is shared by both loads; without this the bank's warning would be printed a
    // second time.
    warning.clear();
    if (!options.loadFxp.empty() &&
        !render::loadProgramFile(plugin, options.loadFxp, warning, error))
        return badInput(error);
    if (!warning.empty())
        printWarning(warning);
    if (!resolveSettings(plugin, in.pluginPath, options.settings, in.overrides, error))
        return badInput(error);
    // Applied only after the whole list has been resolved. The list stays in `in.overrides`
    // because prepareParts needs it again.
    for (const Override& o : in.overrides)
        plugin.setParameter(o.index, o.value);
    return -1;
}

// The plug-in and the files, checked, loaded and set up as the options say.
int openInputs(const Options& options, Inputs& in) {
    in.pluginPath = options.pluginPath;
    // A bare file name means the file here or in VST_PATH, not a search of the system's library
    // folders.
    if (!in.pluginPath.empty() && in.pluginPath.find('/') == std::string::npos)
        in.pluginPath = findNamedPlugin(in.pluginPath);
    // Still empty only when --plugin was not given, since findNamedPlugin always returns a path.
    if (in.pluginPath.empty()) {
        std::string looked;
        in.pluginPath = findDefaultPlugin(looked);
        if (in.pluginPath.empty())
            return badInput("the plug-in talvo.so was not found (looked in " + looked +
                            "); give --plugin PATH");
    }
    const bool renders = rendersSong(options) || rendersDemo(options);
    in.outputPath = !options.outputPath.empty() ? options.outputPath
                    : rendersSong(options)      ? defaultOutputFor(options.midiPath)
                                                : "demo.wav";
    // An empty path tells checkFiles that no WAV will be written, so a query is not refused
    // because demo.wav, say, can't be created here.
    const int checked = checkFiles(options, in.pluginPath, renders ? in.outputPath : "");
    if (checked >= 0)
        return checked;
    std::string error;
    in.library = host::Library::open(in.pluginPath, error);
    if (!in.library)
        return badInput(aboutPlugin(in.pluginPath, error));
    in.plugin = startPlugin(*in.library, options, error);
    if (!in.plugin)
        return badInput(aboutPlugin(in.pluginPath, error));
    return applySettings(options, in);
}

// Presets saved, identity and lists printed. Returns -1 to go on to the render.
int answerQueries(const Options& options, Inputs& in) {
    host::Plugin& plugin = *in.plugin;
    std::string error;
    if ((!options.saveFxp.empty() && !render::saveProgramFile(plugin, options.saveFxp, error)) ||
        (!options.saveFxb.empty() && !render::saveBankFile(plugin, options.saveFxb, error))) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    if (options.info)
        render::printInfo(plugin, in.pluginPath, stdout);
    if (options.listPrograms)
        render::listPrograms(plugin, stdout);
    if (options.listParams)
        render::listParameters(plugin, stdout);
    return rendersSong(options) || rendersDemo(options) ? -1 : 0;
}

// The song's one part on the loaded plug-in, or the demo's parts, each on an instance of its own.
int prepareParts(const Options& options, Inputs& in, Parts& out) {
    if (rendersSong(options)) {
        render::Track& track = in.song.track;
        if (channelsPlayed(track) == 0 && !options.quiet)
            std::fprintf(stderr, "talvo-render: note: %s%s%s holds no notes\n",
                         options.midiPath.c_str(),
                         options.channels.empty() && options.tracks.empty() ? "" : " with ",
                         selectionText(options).c_str());
        if (options.programChanges) {
            render::programChangesToSwitches(track);
            checkProgramNumbers(track, in.plugin->effect()->numPrograms, options.quiet);
        }
        // Moves the track out of `in.song`, so from here on it has to be read from `out.tracks`,
        // as report does.
        out.tracks.push_back(std::move(track));
        // Read before the render, while the program is still the one the options chose; program
        // switches in the song may change it.
        out.programText = "program " + std::to_string(in.plugin->dispatch(vst2::effGetProgram)) +
                          " \"" + in.plugin->programName() + "\"" +
                          (options.programChanges ? " and the file's program changes" : "");
    } else {
        if (!options.quiet && (!options.program.empty() || !options.loadFxp.empty() ||
                               !options.loadFxb.empty() || options.programChanges))
            std::fprintf(stderr, "talvo-render: note: the demo chooses its own programs; "
                                 "--program, --program-changes and loaded presets apply to MIDI "
                                 "files\n");
        out.tracks = render::demoTracks(options.rate);
        out.programText = "the demo's own programs";
    }
    // Fetched after all tracks are in place, and used to look up the demo's program names on the
    // instance that openInputs loaded.
    const std::vector<std::string> names = render::programNames(*in.plugin);
    for (render::Track& track : out.tracks) {
        render::Part part;
        if (rendersSong(options)) {
            part.plugin = in.plugin.get();
        } else {
            std::string error;
            out.demoPlugins.push_back(startPlugin(*in.library, options, error));
            if (!out.demoPlugins.back())
                return badInput(aboutPlugin(in.pluginPath, error));
            // The raw pointer survives later growth of demoPlugins, because that moves the owning
            // pointers and not the plug-ins themselves.
            part.plugin = out.demoPlugins.back().get();
            resolvePrograms(track, names, options.quiet);
        }
        // Settings outlast the part's program switches.
        for (const Override& o : in.overrides)
            part.overrides.emplace_back(o.index, o.value);
        // Points into out.tracks, which is complete by now: adding a track after this loop would
        // leave the parts pointing at freed memory.
        part.track = &track;
        out.parts.push_back(part);
    }
    // For the demo this instance was needed only for its names and for resolving the settings. The
    // library stays loaded for the instances in demoPlugins.
    if (!rendersSong(options))
        in.plugin.reset();
    return -1;
}

// Renders the parts into the WAV file, scaled as the options say. Returns -1 when it is written.
int renderToFile(const Options& options, const std::string& outputPath, const Parts& parts,
                 Written& written) {
    const int channels = parts.parts.front().plugin->effect()->numOutputs;
    std::string error;
    render::WavOutput wav;
    if (!wav.open(outputPath, channels, int(options.rate), options.format, error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    // Normalising needs the whole render's peak before the first sample is written: until then
    // the render waits, as 32-bit floats, in a temporary file next to the output.
    render::FloatSpool spool;
    render::OutputTarget spoolBeside;
    // Opened before rendering, so that a folder that can't take the temporary file is noticed
    // before the time is spent.
    if (options.normalize && (!render::resolveOutputTarget(outputPath, spoolBeside, error) ||
                              !spool.open(render::temporaryFolderFor(spoolBeside), error))) {
        std::fprintf(stderr, "talvo-render: %s: %s\n", outputPath.c_str(), error.c_str());
        return kExitFailure;
    }
    // Stays 1 when neither option is given. It is a provisional value with --normalize, replaced
    // once the peak is known. For example, --gain -6 gives about 0.501.
    written.gain = options.gainGiven ? float(render::decibelsToGain(options.gainDb)) : 1.0f;
    std::unique_ptr<render::ScaledWriter> writer;
    if (!options.normalize)
        writer = std::make_unique<render::ScaledWriter>(wav, channels, written.gain);
    render::RenderSettings settings;
    settings.blockSize = std::int32_t(options.block);
    settings.sampleRate = std::int32_t(options.rate);
    settings.tailSeconds = options.tail;
    // The mono mix of the whole render is needed only for the picture, so it is not kept without
    // --plot.
    settings.keepMono = !options.plotPath.empty();
    // No bar when stderr goes to a file or a pipe, where the carriage returns would only leave
    // clutter.
    ProgressBar bar(!options.quiet && isatty(STDERR_FILENO));
    bool done = render::renderParts(
        parts.parts, settings,
        [&](const float* frames, std::int64_t count, std::string& why) {
            // `writer` is null exactly when normalising, which makes it the switch between the two
            // ways. The spool counts single samples and not frames: 512 stereo frames are 1024
            // samples.
            return writer ? writer->write(frames, count, why)
                          : spool.append(frames, std::size_t(count) * std::size_t(channels), why);
        },
        [&](std::int64_t frames, std::int64_t total, bool tail) {
            bar.update(frames, total, tail, options.rate);
        },
        written.result, error);
    // Clears the bar now, so that an error message below starts on an empty line.
    bar.finish();
    if (done && options.normalize) {
        // For a peak of 0.5 and a target of -1 dBFS (about 0.891) the gain is about 1.78. Creating
        // the writer only now starts its peak and clip counts at zero for the second pass.
        written.gain = render::normalizingGain(written.result.peak, options.normalizeDbfs);
        writer = std::make_unique<render::ScaledWriter>(wav, channels, written.gain);
        done = spool.replay(
            channels,
            [&](const float* frames, std::int64_t count, std::string& why) {
                return writer->write(frames, count, why);
            },
            error);
    }
    // commit() is reached only when all samples went through, so a render that failed is never
    // committed.
    if (!done || !wav.commit(error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    // Exists on both paths by now: made before the render, or in the normalising branch, which was
    // entered because `done` was true.
    written.peak = writer->peak();
    const bool integer = options.format != render::SampleFormat::float32;
    // A float file can hold values above full scale, so nothing is clipped in it; report has a
    // separate note for that case.
    written.clipped = integer ? writer->beyondFullScale() : 0;
    return -1;
}

// Runs after the WAV is committed, so a failure here gives status 1 but leaves the audio in place.
int writePlot(const Options& options, const Parts& parts, Written& written) {
    if (options.plotPath.empty())
        return -1;
    // The mono samples were collected before the gain, so they are scaled to show what the file
    // holds. This changes them in place: calling the function twice would apply the gain twice.
    if (written.gain != 1.0f)
        for (float& sample : written.result.mono)
            sample *= written.gain;
    render::PlotInfo plot;
    plot.width = int(options.plotWidth);
    plot.title = (rendersSong(options) ? options.midiPath : std::string("the built-in demo")) +
                 "  |  " + parts.programText + "  |  peak " + dbfsText(written.peak);
    std::string error;
    if (!render::writePlot(options.plotPath, written.result.mono, int(options.rate), plot, error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    return -1;
}

// "channel 1" or "channels 1,2,5" for a mask of channels (bit c for channel c + 1).
std::string channelText(std::uint32_t channels) {
    std::string list;
    int count = 0;
    for (int c = 0; c < 16; ++c)
        if (channels & (1u << c))
            list += (count++ ? "," : "") + std::to_string(c + 1);
    return count == 0 ? "" : (count == 1 ? "channel " : "channels ") + list;
}

// Warnings about the written file (even with --quiet), the notes and the summary line.
void report(const Options& options, const std::string& outputPath, const Parts& parts,
            const Written& written) {
    const render::RenderResult& result = written.result;
    if (result.nonFinite > 0)
        printWarning(std::to_string(result.nonFinite) +
                     " samples were NaN or infinite and were written as 0");
    if (written.clipped > 0)
        printWarning(outputPath + ": " + std::to_string(written.clipped) +
                     " samples clipped at full scale (peak " + dbfsText(written.peak) +
                     "); use --format float, --gain or --normalize");
    if (options.quiet)
        return;
    if (result.tailCut)
        std::fprintf(stderr,
                     "talvo-render: note: the tail was cut at %.1f s (--tail) while still "
                     "above %.0f dBFS\n",
                     options.tail, render::kSilenceDbfs);
    if (options.format == render::SampleFormat::float32 && written.peak > 1.0f)
        std::fprintf(stderr, "talvo-render: note: the float file peaks above full scale; players "
                             "and integer formats clip it\n");
    const double seconds = double(result.frames) / double(options.rate);
    // Seconds of audio per second of processor time: 60 s rendered in 0.5 s is 120x. A time too
    // short to measure gives 0 instead of dividing by zero.
    const double factor = result.cpuSeconds > 0.0 ? seconds / result.cpuSeconds : 0.0;
    std::string levels = "peak " + dbfsText(written.peak);
    if (written.gain != 1.0f) {
        char text[48];
        std::snprintf(text, sizeof text, " (gain %+.1f dB)", render::gainToDecibels(written.gain));
        levels += text;
    }
    if (written.clipped > 0)
        levels += ", " + std::to_string(written.clipped) + " samples clipped";
    // Only a song names its channels; for the demo the text stays empty and its comma is left out
    // below.
    const std::string channels =
        rendersSong(options) ? channelText(channelsPlayed(parts.tracks.front())) : "";
    std::printf("%s: %.2f s of audio (%s), %s%s%s, %.0fx realtime\n", outputPath.c_str(), seconds,
                render::sampleFormatName(options.format), channels.c_str(),
                channels.empty() ? "" : ", ", levels.c_str(), factor);
}

// Runs the stages in order and stops at the first that returns 0 or more. `in` is declared before
// `parts` and so destroyed after it, which keeps the library loaded until the demo's plug-ins are
// gone.
int run(int argc, char** argv) {
    Options options;
    int status = parseArguments(argc, argv, options);
    if (status >= 0)
        return status;
    // Installed before any stage creates an output or a temporary file, so that an interrupted run
    // is covered from the start.
    render::installCleanupOnSignals();
    Inputs in;
    if (!options.midiPath.empty() && (status = readSong(options, in.song)) >= 0)
        return status;
    std::string error;
    // Has to come before openInputs, because startPlugin sends the payload as soon as the plug-in
    // runs. A bad scale is also reported without loading anything.
    if (!options.tuningPath.empty() &&
        !render::readTuningFiles(options.tuningPath, options.keymapPath, options.tuningPayload,
                                 error))
        return badInput(error);
    if (options.listTracks) {
        listTracks(in.song, stdout);
        // The track list needs no plug-in, so alone it ends the run here. Combined with --info or
        // the like the run goes on, and answerQueries then returns 0 because nothing is rendered.
        if (!asksQueries(options))
            return 0;
    }
    if ((status = openInputs(options, in)) >= 0 || (status = answerQueries(options, in)) >= 0)
        return status;
    Parts parts;
    Written written;
    if ((status = prepareParts(options, in, parts)) >= 0 ||
        (status = renderToFile(options, in.outputPath, parts, written)) >= 0 ||
        (status = writePlot(options, parts, written)) >= 0)
        return status;
    report(options, in.outputPath, parts, written);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
