// talvo-render: plays a Standard MIDI File (or the built-in demo) through a VST 2 instrument
// into a WAV file, as a DAW would, offline.
#include "demo_song.h"
#include "file_roles.h"
#include "midi_file.h"
#include "name_match.h"
#include "output_file.h"
#include "plot.h"
#include "renderer.h"
#include "session.h"
#include "wav_output.h"

#include "host/host.h"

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

#ifndef TALVO_RENDER_DEFAULT_PLUGIN
#define TALVO_RENDER_DEFAULT_PLUGIN ""
#endif

namespace {

constexpr int kExitFailure = 1;  // the render could not be written
constexpr int kExitBadInput = 2; // bad arguments, unreadable or malformed input files

const char* const kUsage =
    "usage: talvo-render [options] [song.mid]\n"
    "Plays a Standard MIDI File through a VST 2 instrument into a WAV file. Without a MIDI\n"
    "file it renders the built-in demo to demo.wav.\n"
    "\n"
    "  -o, --output FILE     WAV file to write (default: the MIDI file's name with .wav)\n"
    "      --plugin PATH     VST 2 instrument to load (default: the built talvo.so)\n"
    "      --rate HZ         sample rate (default 44100)\n"
    "      --block FRAMES    block size (default 512)\n"
    "      --format F        16, 24 or float (default 24)\n"
    "      --program P       program by number or name\n"
    "      --set NAME=VALUE  parameter by name or index, normalised value 0..1 (repeatable)\n"
    "      --tail SECONDS    longest release tail after the last event (default 10)\n"
    "      --load-fxb FILE   load a bank, then --program, --load-fxp and --set apply\n"
    "      --load-fxp FILE   load a program into the current program\n"
    "      --save-fxp FILE   save the current program (after the settings above)\n"
    "      --save-fxb FILE   save the whole bank\n"
    "      --list-programs   list the programs\n"
    "      --list-params     list the parameters: index, name, label, value\n"
    "      --info            the plug-in's identity\n"
    "      --plot FILE.png   also draw the render: waveform and spectrogram\n"
    "  -q, --quiet           no progress bar, no summary line\n"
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
    std::string plotPath;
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

// Returns -1 to go on, or an exit status.
int parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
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
        auto value = [&](std::string& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        auto need = [&](const char* name) {
            if (value(v))
                return true;
            std::fprintf(stderr, "talvo-render: %s needs a value\n", name);
            return false;
        };
        if (arg == "-o")
            arg = "--output";
        if (std::string Options::*field = textOption(arg)) {
            if (!need(arg.c_str()))
                return kExitBadInput;
            options.*field = v;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--rate") {
            if (!need("--rate"))
                return kExitBadInput;
            if (!parseWhole(v, 8000, 384000, options.rate))
                return badInput("--rate " + v + ": give a whole number of Hz from 8000 to 384000");
        } else if (arg == "--block") {
            if (!need("--block"))
                return kExitBadInput;
            if (!parseWhole(v, 1, 8192, options.block))
                return badInput("--block " + v + ": give a whole number of frames from 1 to 8192");
        } else if (arg == "--format") {
            if (!need("--format"))
                return kExitBadInput;
            if (!render::parseSampleFormat(v, options.format))
                return badInput("--format " + v + ": give 16, 24 or float");
        } else if (arg == "--set") {
            if (!need("--set"))
                return kExitBadInput;
            options.settings.push_back(v);
        } else if (arg == "--tail") {
            if (!need("--tail"))
                return kExitBadInput;
            if (!parseReal(v, options.tail) || options.tail < 0.0 || options.tail > 3600.0)
                return badInput("--tail " + v + ": give seconds from 0 to 3600");
        } else if (arg == "--list-programs") {
            options.listPrograms = true;
        } else if (arg == "--list-params") {
            options.listParams = true;
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return badInput("unknown option " + arg + " (--help lists them)");
        } else if (options.midiPath.empty()) {
            options.midiPath = arg;
        } else {
            return badInput("one MIDI file at a time (" + options.midiPath + " and " + arg + ")");
        }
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

// The built plug-in: next to this program, where the build tree puts it, or where it was built.
std::string findDefaultPlugin(std::string& looked) {
    std::vector<std::string> candidates;
    char self[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", self, PATH_MAX);
    if (length > 0) {
        const std::string folder = directoryOf(std::string(self, std::size_t(length)));
        candidates.push_back(folder + "/talvo.so");
        candidates.push_back(folder + "/../../talvo.so");
        candidates.push_back(folder + "/../lib/talvo/talvo.so");
    }
    if (std::strlen(TALVO_RENDER_DEFAULT_PLUGIN) > 0)
        candidates.push_back(TALVO_RENDER_DEFAULT_PLUGIN);
    for (const std::string& candidate : candidates) {
        if (isFile(candidate)) {
            char resolved[PATH_MAX + 1] = {};
            return realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
        }
        looked += (looked.empty() ? "" : ", ") + candidate;
    }
    return "";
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

double decibels(float peak) {
    return peak > 0.0f ? 20.0 * std::log10(double(peak)) : -INFINITY;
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
    const bool renderSong = !options.midiPath.empty();

    // The song first: a bad file is reported before anything is loaded.
    render::Track song;
    std::string error;
    if (renderSong && !render::readMidiFile(options.midiPath, options.rate, song, error))
        return badInput(error);

    std::string pluginPath = options.pluginPath;
    // A bare file name means the file here, not a search of the system's library folders.
    if (!pluginPath.empty() && pluginPath.find('/') == std::string::npos)
        pluginPath = "./" + pluginPath;
    if (pluginPath.empty()) {
        std::string looked;
        pluginPath = findDefaultPlugin(looked);
        if (pluginPath.empty())
            return badInput("the built plug-in talvo.so was not found (looked in " + looked +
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

    if (!options.loadFxb.empty() && !render::loadBankFile(*plugin, options.loadFxb, error))
        return badInput(error);
    if (!options.program.empty()) {
        int program = 0;
        if (!render::findProgram(*plugin, options.program, program, error))
            return badInput("--program: " + pluginPath + " " + error);
        plugin->dispatch(vst2::effSetProgram, 0, program);
    }
    if (!options.loadFxp.empty() && !render::loadProgramFile(*plugin, options.loadFxp, error))
        return badInput(error);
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
    if (renderSong) {
        tracks.push_back(std::move(song));
    } else {
        if (!options.quiet &&
            (!options.program.empty() || !options.loadFxp.empty() || !options.loadFxb.empty()))
            std::fprintf(stderr, "talvo-render: note: the demo chooses its own programs; "
                                 "--program and loaded presets apply to MIDI files\n");
        tracks = render::demoTracks(options.rate);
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
            for (const Override& o : overrides)
                part.overrides.emplace_back(o.index, o.value);
        }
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
    render::RenderSettings settings;
    settings.blockSize = std::int32_t(options.block);
    settings.sampleRate = std::int32_t(options.rate);
    settings.tailSeconds = options.tail;
    settings.keepMono = !options.plotPath.empty();
    ProgressBar bar(!options.quiet && isatty(STDERR_FILENO));
    render::RenderResult result;
    const bool rendered = render::renderParts(
        parts, settings, wav,
        [&](std::int64_t done, std::int64_t total, bool tail) {
            bar.update(done, total, tail, options.rate);
        },
        result, error);
    bar.finish();
    if (!rendered || !wav.commit(error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!options.plotPath.empty() &&
        !render::writePlot(options.plotPath, result.mono, int(options.rate), error)) {
        std::fprintf(stderr, "talvo-render: %s\n", error.c_str());
        return kExitFailure;
    }
    if (options.quiet)
        return 0;
    if (result.nonFinite > 0)
        std::fprintf(stderr,
                     "talvo-render: warning: %lld samples were NaN or infinite and were "
                     "written as 0\n",
                     static_cast<long long>(result.nonFinite));
    if (result.tailCut)
        std::fprintf(stderr,
                     "talvo-render: note: the tail was cut at %.1f s (--tail) while still "
                     "above %.0f dBFS\n",
                     options.tail, render::kSilenceDbfs);
    if (result.peak > 1.0f && options.format != render::SampleFormat::float32)
        std::fprintf(stderr, "talvo-render: warning: the output clips (peak above 0 dBFS)\n");
    const double seconds = double(result.frames) / double(options.rate);
    const double factor = result.cpuSeconds > 0.0 ? seconds / result.cpuSeconds : 0.0;
    std::printf("%s: %.2f s of audio (%s), peak %.1f dBFS, %.0fx realtime\n", outputPath.c_str(),
                seconds, render::sampleFormatName(options.format), decibels(result.peak), factor);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
