// talvo: the instrument on its own, with the editor in a window of its own and the sound through
// JACK or ALSA. main() runs the stages: the options, the saved state, the sound system, the
// window, the run, and the state saved again.
#include "editor/editor_settings.h"
#include "formats/adapter/embedded_plugin.h"
#include "formats/standalone/alsa_engine.h"
#include "formats/standalone/jack_engine.h"
#include "formats/standalone/live_plugin.h"
#include "formats/standalone/main_window.h"
#include "formats/standalone/saved_state.h"
#include "formats/standalone/saved_tuning.h"
#include "shell/synth_plugin.h"

#include "presets/name_match.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using talvo::adapter::EmbeddedPlugin;
using talvo::standalone::AlsaEngine;
using talvo::standalone::AudioBackEnd;
using talvo::standalone::JackEngine;
using talvo::standalone::LivePlugin;
using talvo::standalone::MainWindow;

constexpr const char* kClientName = "talvo";
constexpr const char* kHostProduct = "Talvo standalone";
// How often the editor is idled and the figures refreshed when nothing else happens.
constexpr int kIdleMilliseconds = 20;
// The ALSA period sizes --period takes (frames).
constexpr long kShortestPeriod = 16;
constexpr long kLongestPeriod = 8192;

constexpr int kExitOk = 0;
// Also the status of a run that had a window but never any sound, however the user ended it.
constexpr int kExitNoSound = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: talvo [options]\n"
    "Plays Talvo on its own, with its editor in a window. The sound goes through JACK when a\n"
    "server runs, otherwise to ALSA's default device, which PipeWire and PulseAudio also serve.\n"
    "MIDI comes in at the JACK port midi_in, or at the ALSA sequencer's port talvo:midi_in.\n"
    "\n"
    "The computer keyboard plays in the window: the Z row from C3 (Z S X D C V G B H N J M ,)\n"
    "and the Q row from C4 (Q 2 W 3 E R 5 T 6 Y 7 U I), by the keys' places on any layout;\n"
    "so does the mouse on the keys below the panel. Left and Right move the octave, Up and\n"
    "Down the velocity. Page Up and Page Down, the strip's buttons, the mouse wheel over the\n"
    "strip and MIDI program changes choose the program.\n"
    "\n"
    "  --audio WHICH     auto (JACK when a server runs, otherwise ALSA), jack or alsa\n"
    "  --device NAME     the ALSA device (default \"default\"; also hw:1, plughw:1,0, ...)\n"
    "  --period FRAMES   the ALSA period to ask for, 16 to 8192 frames (default 256)\n"
    "  --connect         JACK: the outputs to the system playback ports and every physical\n"
    "                    MIDI source to midi_in; ALSA: every MIDI source to talvo:midi_in\n"
    "  --program P       start with program P, by number (0 to 63) or by name\n"
    "  --name NAME       the JACK client's and the ALSA sequencer client's name (talvo)\n"
    "  --no-gui          no window; type n (next), p (previous), a program number or name,\n"
    "                    then Enter, on standard input; q quits\n"
    "  --factory         start from the factory bank instead of the saved state\n"
    "  --tuning FILE.scl  play in a Scala scale, remembered for the next runs; --tuning none\n"
    "                    plays in equal temperament again\n"
    "  --keymap FILE.kbm  a Scala keyboard map for the scale\n"
    "  --scale PERCENT   the panel's zoom: 100, 125, 150, 175 or 200, remembered for the next\n"
    "                    runs (as the panel's right-click menu is); otherwise the desktop's\n"
    "  --list-programs   list the programs and exit\n"
    "  -h, --help        this text\n"
    "      --version     the version\n"
    "\n"
    "On quit talvo saves the bank and the current program to $XDG_CONFIG_HOME/talvo/state.fxb\n"
    "(~/.config/talvo/state.fxb) and restores them at the next start. A --factory run that saves\n"
    "first keeps the state it replaces as state.fxb.old, or state.fxb.old-2, -3 and so on when\n"
    "that name is taken: no kept bank is ever overwritten.\n"
    "Exit status: 0 after a clean end (window closed, q, SIGINT, SIGTERM); 1 when there was no\n"
    "sound (no JACK server or ALSA device to play through) or the server or device went away;\n"
    "2 for bad options.\n";

// Read only by unknownOption() to suggest a spelling. parseOptions() has its own tests and kUsage
// its own text, so a new option has to be entered in all three places.
const char* const kOptionNames[] = {
    "--audio",   "--device", "--period",  "--connect",       "--program", "--name",   "--no-gui",
    "--factory", "--help",   "--version", "--list-programs", "--tuning",  "--keymap", "--scale"};

// The one thing the signal handler touches. Standalone::run() looks at it at the top of each pass,
// so the normal end, with the state saved, happens on the program's own thread.
std::atomic<bool> stopRequested{false};

// Does nothing but set the flag: a handler may interrupt the program inside malloc or stdio, where
// printing, allocating or saving from here could deadlock or corrupt data.
extern "C" void requestStop(int) {
    stopRequested.store(true);
}

// SIGHUP is included so that closing the terminal also ends the run in order and saves the state.
// A signal makes the poll() in run() return early, so the flag is seen without waiting out the
// idle time.
void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// --- Stage 1: the options.

enum class AudioChoice { automatic, jack, alsa };

// The defaults are what a run without options uses. An empty program, tuning or keymap means that
// the option was not given.
struct Options {
    std::string program;
    std::string clientName = kClientName;
    AudioChoice audio = AudioChoice::automatic;
    std::string device = "default";
    std::uint32_t period = 256;
    // Needed because the values alone cannot tell: "--period 256" equals the default, yet it must
    // still be refused together with "--audio jack".
    bool alsaSettingsGiven = false; // --device or --period
    bool connect = false;
    bool noGui = false;
    bool factory = false;
    bool listPrograms = false;
    std::string tuning, keymap; // --tuning FILE.scl or "none", --keymap FILE.kbm
    int scale = 0;              // --scale, percent; 0: the remembered or the desktop's
};

// An option's value, given as "--name VALUE" or "--name=VALUE". False when `arg` is not that
// option; `missing` when it has no value.
bool takeValue(const std::string& name, int argc, char** argv, int& i, std::string& value,
               bool& missing) {
    // On a false return neither i nor value has been changed, which lets parseOptions() try one
    // option name after another on the same argument.
    const std::string arg = argv[i];
    missing = false;
    // The "=" is part of the comparison, so a longer word that merely begins with the name does
    // not match. For "--device=hw:1,0" the name has 8 characters and the value starts at index 9,
    // giving "hw:1,0"; any further "=" stays in the value.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
    } else if (arg == name) {
        if (i + 1 >= argc) {
            missing = true;
            return true;
        }
        // Moves the caller's index onto the value, so that the loop in parseOptions() does not
        // read it as an option next. The value is taken whatever it looks like: "--name --connect"
        // names the client "--connect".
        value = argv[++i];
    } else {
        return false;
    }
    // An empty value counts as none, whether it came as "--name=" or as an empty argument after
    // the name.
    missing = value.empty();
    return true;
}

int unknownOption(const std::string& arg) {
    std::vector<std::string> names(std::begin(kOptionNames), std::end(kOptionNames));
    // Only the part before "=" is compared, so a long value does not spoil the match. Without an
    // "=" find() gives npos and substr() keeps the whole argument.
    const std::vector<int> close = render::closeMatches(names, arg.substr(0, arg.find('=')), 1);
    if (!close.empty())
        std::fprintf(stderr, "talvo: unknown option \"%s\"; did you mean %s?\n", arg.c_str(),
                     names[std::size_t(close[0])].c_str());
    else
        std::fprintf(stderr, "talvo: unknown option \"%s\" (talvo --help lists them)\n",
                     arg.c_str());
    return kExitUsage;
}

// 0 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& options, bool& done) {
    // Tells the two kinds of kExitOk apart: after --help or --version the caller must exit with
    // status 0, otherwise it goes on.
    done = false;
    // Arguments are judged from left to right and the first one that settles the matter wins: a
    // bad option before --help is an error, one after it is never looked at. A repeated option
    // overwrites the earlier value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        bool missing = false;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            done = true;
            return kExitOk;
        }
        if (arg == "--version") {
            std::printf("talvo %s\n", TALVO_VERSION);
            done = true;
            return kExitOk;
        }
        // The plain switches must match exactly; "--connect=1" matches none of the tests below
        // either and ends in unknownOption().
        if (arg == "--connect") {
            options.connect = true;
        } else if (arg == "--no-gui") {
            options.noGui = true;
        } else if (arg == "--factory") {
            options.factory = true;
        } else if (arg == "--list-programs") {
            options.listPrograms = true;
        } else if (takeValue("--name", argc, argv, i, value, missing)) {
            if (missing) {
                std::fprintf(stderr, "talvo: --name needs a JACK client name\n");
                return kExitUsage;
            }
            options.clientName = value;
        } else if (takeValue("--program", argc, argv, i, value, missing)) {
            if (missing) {
                std::fprintf(stderr, "talvo: --program needs a number or a name\n");
                return kExitUsage;
            }
            // Kept as text for now. A name can only be looked up once restoreState() has put the
            // saved bank, with its own program names, into the plug-in.
            options.program = value;
        } else if (takeValue("--tuning", argc, argv, i, value, missing) ||
                   takeValue("--keymap", argc, argv, i, value, missing)) {
            // Both names are 8 characters long, so the first 8 of arg name the option in either
            // form. arg is a copy made before takeValue() moved i, so it still holds the option
            // and not its value.
            if (missing) {
                std::fprintf(stderr, "talvo: %s needs a file\n", arg.substr(0, 8).c_str());
                return kExitUsage;
            }
            (arg.rfind("--tuning", 0) == 0 ? options.tuning : options.keymap) = value;
        } else if (takeValue("--scale", argc, argv, i, value, missing)) {
            const int steps[] = {100, 125, 150, 175, 200};
            // Cleared first so that a bad second --scale cannot pass on the strength of an earlier
            // good one.
            options.scale = 0;
            // Compared as text, so only the exact spellings pass: "0125" and "125%" are refused. A
            // zero left after the loop therefore means that no step matched.
            for (int step : steps)
                if (value == std::to_string(step))
                    options.scale = step;
            if (!options.scale) {
                std::fprintf(stderr,
                             "talvo: --scale takes 100, 125, 150, 175 or 200 (percent), not "
                             "\"%s\"\n",
                             value.c_str());
                return kExitUsage;
            }
        } else if (takeValue("--audio", argc, argv, i, value, missing)) {
            // There is no test of missing here: value is empty then, matches none of the three
            // words and reaches the message in the last branch.
            if (value == "auto")
                options.audio = AudioChoice::automatic;
            else if (value == "jack")
                options.audio = AudioChoice::jack;
            else if (value == "alsa")
                options.audio = AudioChoice::alsa;
            else {
                std::fprintf(stderr, "talvo: --audio takes auto, jack or alsa, not \"%s\"\n",
                             value.c_str());
                return kExitUsage;
            }
        } else if (takeValue("--device", argc, argv, i, value, missing)) {
            if (missing) {
                std::fprintf(stderr, "talvo: --device needs an ALSA device name\n");
                return kExitUsage;
            }
            options.device = value;
            options.alsaSettingsGiven = true;
        } else if (takeValue("--period", argc, argv, i, value, missing)) {
            long frames = 0;
            // Both limits are allowed: 16 and 8192 pass, 15 and 8193 do not. Checking the range on
            // the long first means the narrowing to 32 bits below cannot change the number.
            if (!render::parseIndex(value, frames) || frames < kShortestPeriod ||
                frames > kLongestPeriod) {
                std::fprintf(stderr, "talvo: --period takes %ld to %ld frames, not \"%s\"\n",
                             kShortestPeriod, kLongestPeriod, value.c_str());
                return kExitUsage;
            }
            options.period = std::uint32_t(frames);
            options.alsaSettingsGiven = true;
        } else {
            return unknownOption(arg);
        }
    }
    // Checked after the loop so that the order of the options does not matter. With "auto" the
    // pair is accepted, since ALSA may still be the one that plays; openAudio() then says so if
    // JACK was taken.
    if (options.audio == AudioChoice::jack && options.alsaSettingsGiven) {
        std::fprintf(stderr, "talvo: --device and --period are for ALSA; JACK's server sets "
                             "its own device and period\n");
        return kExitUsage;
    }
    return kExitOk;
}

// The position in the list is the program's number, from 0. The callers of findByName() rely on
// that when they pass the index it finds straight on as a program.
std::vector<std::string> programNames(const EmbeddedPlugin& plugin) {
    std::vector<std::string> names;
    for (std::int32_t p = 0; p < plugin.programCount(); ++p)
        names.push_back(plugin.programNameIndexed(p));
    return names;
}

void listPrograms(const EmbeddedPlugin& plugin) {
    // The asterisk marks the program the plug-in holds now, which is the restored one unless
    // --program chose another before the listing.
    const std::int32_t current = plugin.program();
    const std::vector<std::string> names = programNames(plugin);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("%c%3zu  %s\n", std::int32_t(i) == current ? '*' : ' ', i, names[i].c_str());
}

// --- Stage 2: the saved state and the first program.

struct StateAtStart {
    std::string path;        // empty without a home folder
    bool mayReplace = false; // false when the file must stay as it is
    render::BankFile bank;   // what the file holds now, or the factory bank
};

void restoreState(const Options& options, EmbeddedPlugin& plugin, StateAtStart& state) {
    using talvo::standalone::StateLoad;
    state.path = talvo::standalone::stateFilePath();
    // Starts as true whenever there is a path, and only a file that could not be read or moved
    // aside takes it back. With --factory the file is not opened at all, so this stays true and
    // saveState() sees to keeping the old one.
    state.mayReplace = !state.path.empty();
    if (state.path.empty())
        std::fprintf(stderr, "talvo: no home folder: the state is neither restored nor saved\n");
    // Only a run that will save again sets a damaged file aside; listing leaves it where it is.
    if (!state.path.empty() && !options.factory) {
        const StateLoad load =
            talvo::standalone::loadState(state.path, plugin, !options.listPrograms);
        const char* path = state.path.c_str();
        switch (load.result) {
        // A first run: the factory bank stays in the plug-in and mayReplace stays true, so the
        // first change creates the file.
        case StateLoad::Result::missing:
            break;
        case StateLoad::Result::loaded:
            talvo::standalone::applyBank(plugin, load.bank);
            break;
        case StateLoad::Result::damaged:
            if (options.listPrograms) {
                std::fprintf(stderr, "talvo: %s is damaged (%s); listing the factory bank\n", path,
                             load.problem.c_str());
            } else if (!load.setAsidePath.empty()) {
                std::fprintf(stderr,
                             "talvo: %s is damaged (%s); moved it to %s and starting from the "
                             "factory bank\n",
                             path, load.problem.c_str(), load.setAsidePath.c_str());
            } else {
                std::fprintf(stderr,
                             "talvo: %s is damaged (%s) and could not be moved aside; starting "
                             "from the factory bank, and this run's state will not be saved\n",
                             path, load.problem.c_str());
                // The damaged file is still at its place and may be the user's only copy of the
                // bank, so saving over it is ruled out for the whole run.
                state.mayReplace = false;
            }
            break;
        case StateLoad::Result::unreadable:
            std::fprintf(stderr,
                         "talvo: %s; starting from the factory bank, and this run's state will "
                         "not be saved\n",
                         load.problem.c_str());
            // The file may be intact and only out of reach at the moment, so it must not be
            // replaced by a bank that never contained its programs.
            state.mayReplace = false;
            break;
        }
    }
    // The run saves only what differs from this.
    state.bank = talvo::standalone::captureBank(plugin);
}

bool chooseProgram(const Options& options, EmbeddedPlugin& plugin) {
    // Without --program the plug-in stays on the program it already has.
    if (options.program.empty())
        return true;
    int program = 0;
    std::string error;
    if (!render::findByName(programNames(plugin), options.program, "program", "--list-programs",
                            program, error)) {
        std::fprintf(stderr, "talvo: --program: Talvo %s\n", error.c_str());
        return false;
    }
    // Set directly on the plug-in, which is allowed here because no audio thread exists yet. Once
    // play() has started one, programs go through LivePlugin::requestProgram().
    plugin.setProgram(program);
    return true;
}

// --- Stage 3: the sound system.

struct Audio {
    // When this is null, noSound holds the reason, which play() prints and the window's strip
    // shows.
    std::unique_ptr<AudioBackEnd> backEnd;
    std::string noSound; // why there is no back end
};

void explainNoServer() {
    std::fprintf(stderr, "talvo: no JACK server is running. Start one first, for example:\n"
                         "  jackd -d alsa -d hw:0 -r 48000 -p 256   (or with QjackCtl)\n"
                         "  pw-jack talvo --audio jack              (on a PipeWire desktop)\n"
                         "or play through ALSA: talvo --audio alsa\n");
}

Audio openAudio(const Options& options) {
    Audio audio;
    std::string jackProblem;
    // With "auto" JACK is tried first and wins if it opens. With "jack" a failure is final, and
    // with "alsa" JACK is never asked.
    if (options.audio != AudioChoice::alsa) {
        JackEngine::OpenFailure failure{};
        if (auto jack = JackEngine::open(options.clientName.c_str(), failure, jackProblem)) {
            // Reached only with "auto", since parseOptions() refuses these settings together with
            // "--audio jack".
            if (options.alsaSettingsGiven)
                std::fprintf(stderr, "talvo: playing through JACK, whose server sets the device "
                                     "and period: --device and --period are not used\n");
            audio.backEnd = std::move(jack);
            return audio;
        }
        if (options.audio == AudioChoice::jack) {
            if (failure == JackEngine::OpenFailure::noServer)
                explainNoServer();
            audio.noSound = jackProblem;
            return audio;
        }
        // A missing server is the ordinary case on a desktop without JACK and passes silently. Any
        // other failure is worth a line, because the user may have expected JACK to be used.
        if (failure != JackEngine::OpenFailure::noServer)
            std::fprintf(stderr, "talvo: %s; trying ALSA\n", jackProblem.c_str());
    }
    AlsaEngine::Settings settings;
    settings.device = options.device;
    settings.periodFrames = options.period;
    settings.clientName = options.clientName;
    std::string alsaProblem;
    if (auto alsa = AlsaEngine::open(settings, alsaProblem)) {
        // Sound without MIDI input is still a usable instrument, so this is a warning and the back
        // end is kept.
        if (!alsa->midiProblem().empty())
            std::fprintf(stderr, "talvo: no MIDI input: %s\n", alsa->midiProblem().c_str());
        audio.backEnd = std::move(alsa);
        return audio;
    }
    // jackProblem is empty when JACK was not tried, and then the ALSA reason stands alone. After
    // "auto" both reasons are given, because either one put right would bring sound.
    audio.noSound = jackProblem.empty() ? alsaProblem : jackProblem + ", and " + alsaProblem;
    return audio;
}

// The audio thread under way, and connected when asked; false when it did not start.
bool startAudio(const Options& options, AudioBackEnd& backEnd, LivePlugin& live) {
    std::string error;
    if (!backEnd.start(live, error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return false;
    }
    // Messages go to stderr throughout the run, so that stdout carries only the lines of
    // reportProgram() and can be read by another program.
    std::fprintf(stderr, "talvo: %s\n", backEnd.describe().c_str());
    // Comes after start() because JACK accepts connections only for the ports of a client that is
    // already active.
    if (options.connect) {
        std::string report;
        backEnd.connect(report);
        std::fprintf(stderr, "talvo: connections:\n%s", report.c_str());
    }
    return true;
}

// --- Stage 4: the window.

// The editor's zoom resizes the standalone's own window, on the user-interface thread; edits need
// no host here (the live plug-in holds them).
struct PanelResizer final : talvo::adapter::PluginListener {
    // Null until play() has opened the window, and null again once the editor is closed. A resize
    // request at any other time, such as while openEditor() is still running, is answered with
    // false. The object is global, so it outlives the plug-in that main() creates with a pointer
    // to it.
    MainWindow* window = nullptr;
    void parameterEdited(std::int32_t, float) override {}
    void beginEdit(std::int32_t) override {}
    void endEdit(std::int32_t) override {}
    bool editorResizeRequested(std::int32_t width, std::int32_t height) override {
        if (!window)
            return false;
        window->resizePanel(width, height);
        return true;
    }
} panelResizer;

std::unique_ptr<MainWindow> openWindow(EmbeddedPlugin& plugin) {
    // Each step needs the one before: the size to make the window, the window to be the editor's
    // parent, the editor to have something to show. A failure at any of them leaves this null, and
    // the run goes on as if --no-gui had been given.
    std::unique_ptr<MainWindow> window;
    std::int32_t width = 0, height = 0;
    std::string error;
    if (!plugin.editorSize(width, height)) {
        std::fprintf(stderr, "talvo: the editor has no size; running without a window\n");
    } else if (!(window = MainWindow::open(width, height, error))) {
        std::fprintf(stderr, "talvo: %s; running without a window (--no-gui)\n", error.c_str());
    } else if (!plugin.openEditor(window->panelParent())) {
        std::fprintf(stderr, "talvo: the editor did not open; running without a window\n");
        // Discards the window that was made for the editor. It has not been shown yet, so nothing
        // flashes up on the screen.
        window.reset();
    } else {
        window->show();
    }
    return window;
}

// --- Stage 5: the run.

void reportProgram(const EmbeddedPlugin& plugin, std::int32_t program) {
    std::printf("program %d \"%s\"\n", int(program), plugin.programNameIndexed(program).c_str());
    // stdout is buffered in blocks when it is a pipe or a file; without the flush a reader there
    // would learn of a program change much later.
    std::fflush(stdout);
}

// Lines typed on standard input when there is no window.
class ConsoleInput {
public:
    bool open() const { return open_; }
    // Reads what is there; complete lines go to `lines`.
    void read(std::vector<std::string>& lines) {
        char buffer[512];
        // Reads the descriptor itself and not through stdio, which could keep further lines in its
        // own buffer where poll() would not see them. It is called only after poll() reported
        // input or a hang-up, so it does not hold up the loop.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // From here on run() leaves standard input out of poll(). Otherwise the ended input
            // would count as ready on every pass and the loop would spin without pause.
            open_ = false; // end of input: the program goes on without it
            return;
        }
        // Input need not arrive in whole lines. After "n\n5\npi" the lines "n" and "5" are handed
        // over and "pi" waits here for its end in a later read.
        pending_.append(buffer, std::size_t(got));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            // Drops trailing spaces and the carriage return of a CR LF line end. A line of spaces
            // becomes empty, which command() ignores.
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            while (!line.empty() && line.front() == ' ')
                line.erase(0, 1);
            lines.push_back(line);
        }
    }

private:
    std::string pending_;
    bool open_ = true;
};

// The program's own thread while it plays: the window or the console, the figures, the end.
class Standalone {
public:
    Standalone(LivePlugin& live, AudioBackEnd* backEnd, std::string noSound, MainWindow* window)
        : live_(live), backEnd_(backEnd), noSound_(std::move(noSound)), window_(window) {
        // Begins at the program the plug-in holds, so the first step in either direction counts
        // from there.
        shown_ = live.currentProgram();
    }

    // Until the window closes, q, a signal, or the sound system's end; the exit status.
    int run();

private:
    void step(int delta) {
        const std::int32_t count = live_.plugin().programCount();
        // Wraps at both ends. With 64 programs, 63 + 1 gives 64 % 64 = 0. From 0 downwards, -1 %
        // 64 is -1 in C++, and adding 64 before the second remainder makes it 63.
        shown_ = ((shown_ + delta) % count + count) % count;
        // shown_ has already moved on without waiting for the audio thread, so two steps within
        // one period advance by two even though only the later request is taken.
        live_.requestProgram(shown_);
    }
    bool command(const std::string& line); // false when it asks to quit
    bool windowCommands();                 // false when the window closes
    void refresh();

    LivePlugin& live_;
    AudioBackEnd* backEnd_; // null when nothing sounds
    std::string noSound_;
    MainWindow* window_; // null with --no-gui
    ConsoleInput console_;
    // The program the next step counts from. It runs ahead of the audio thread after a request,
    // and refresh() sets it back in line when the program played changes.
    std::int32_t shown_ = 0;
    // No program has the number -1, so the first refresh() prints the program the run starts with.
    std::int32_t reported_ = -1;
    std::uint32_t reportedXruns_ = 0;
};

bool Standalone::command(const std::string& line) {
    if (line.empty())
        return true;
    if (line == "q" || line == "quit")
        return false;
    // The fixed words are tested before the program names, so a program called "n" or "next" can
    // only be reached by its number.
    if (line == "n" || line == "next" || line == "+") {
        step(1);
    } else if (line == "p" || line == "prev" || line == "previous" || line == "-") {
        step(-1);
    } else {
        int program = 0;
        std::string error;
        if (render::findByName(programNames(live_.plugin()), line, "program", "--list-programs",
                               program, error)) {
            // Set at once, so that an "n" in the same batch of lines counts from this program and
            // not from the one still playing.
            shown_ = program;
            live_.requestProgram(program);
        } else {
            std::fprintf(stderr, "talvo: Talvo %s\n", error.c_str());
        }
    }
    return true;
}

bool Standalone::windowCommands() {
    std::vector<MainWindow::Command> commands;
    window_->handleEvents(commands);
    bool open = true;
    // A close is only noted, and the commands after it in the same batch are still carried out, so
    // none is lost depending on its place in the list.
    for (const MainWindow::Command& c : commands) {
        switch (c.kind) {
        case MainWindow::Command::Kind::close:
            open = false;
            break;
        case MainWindow::Command::Kind::previousProgram:
        case MainWindow::Command::Kind::nextProgram:
            step(c.kind == MainWindow::Command::Kind::nextProgram ? 1 : -1);
            break;
        case MainWindow::Command::Kind::midi:
            live_.queueMidi(c.midi.bytes, sizeof c.midi.bytes);
            break;
        }
    }
    // Runs on every pass, whether or not there were events: the editor lives in this thread and
    // has no timer of its own here.
    live_.plugin().idleEditor();
    return open;
}

// Follows what the audio thread did (a MIDI program change included) and reports it.
void Standalone::refresh() {
    // Nobody calls beginPeriod() when there is no back end. Taking the request here, before
    // currentProgram() is read, lets a choice made in the window show up in this same pass.
    if (!backEnd_)
        live_.takeRequestsWithoutAudio();
    const std::int32_t current = live_.currentProgram();
    if (current != reported_) {
        reported_ = current;
        // After a MIDI program change the next step has to count from the program now playing, not
        // from the one last chosen in the window.
        shown_ = current;
        reportProgram(live_.plugin(), current);
    }
    // Without a back end the count stays 0, equal to the starting value, and nothing is ever
    // reported.
    const std::uint32_t xruns = backEnd_ ? backEnd_->xruns() : 0;
    if (xruns != reportedXruns_) {
        reportedXruns_ = xruns;
        // With a window the strip shows the figure, so the line on the terminal is for the console
        // run only.
        if (!window_)
            std::fprintf(stderr, "talvo: xrun (%u so far)\n", unsigned(xruns));
    }
    if (window_) {
        MainWindow::StripText text;
        text.program = current;
        text.programName = live_.plugin().programNameIndexed(current);
        if (backEnd_) {
            text.audio = backEnd_->label();
            text.sampleRate = backEnd_->sampleRate();
            text.periodFrames = backEnd_->periodFrames();
            text.xruns = xruns;
        } else {
            text.noSound = noSound_;
        }
        window_->update(text);
    }
}

int Standalone::run() {
    // The hint is for a person at a terminal; with input from a pipe or file nobody would read it.
    if (!window_ && isatty(STDIN_FILENO))
        std::fprintf(stderr, "talvo: n next, p previous, a program number or name, q quits "
                             "(then Enter)\n");
    std::vector<std::string> lines;
    while (!stopRequested.load()) {
        std::string reason;
        // Asked before anything else in the pass. A server or device that has gone ends the run
        // with status 1, and play() still closes everything in order and saves the state.
        if (backEnd_ && backEnd_->lost(reason)) {
            std::fprintf(stderr, "talvo: %s\n", reason.c_str());
            return kExitNoSound;
        }
        refresh();
        pollfd waits[1] = {};
        // Stays 0 without a window once standard input has ended. poll() then has nothing to watch
        // and serves purely as the pause between two passes.
        nfds_t count = 0;
        if (window_)
            waits[count++] = {window_->connectionNumber(), POLLIN, 0};
        else if (console_.open())
            waits[count++] = {STDIN_FILENO, POLLIN, 0};
        ::poll(waits, count, kIdleMilliseconds);
        if (window_) {
            // Called whatever poll() returned, a timeout included, because it also idles the
            // editor.
            if (!windowCommands())
                break;
        } else if (count > 0 && (waits[0].revents & (POLLIN | POLLHUP))) {
            lines.clear();
            console_.read(lines);
            for (const std::string& line : lines)
                if (!command(line))
                    return backEnd_ ? kExitOk : kExitNoSound;
        }
    }
    // Reached after a closed window or a signal. The status is 1 if the run never had sound, even
    // though it ended as the user wished.
    return backEnd_ ? kExitOk : kExitNoSound;
}

// --- Stage 6: the state saved again.

void saveState(const Options& options, EmbeddedPlugin& plugin, const StateAtStart& state) {
    const render::BankFile endBank = talvo::standalone::captureBank(plugin);
    // An unchanged bank is not written, so merely starting and closing the program leaves the file
    // alone, and a --factory run without changes sets no copy aside.
    if (talvo::standalone::sameBank(state.bank, endBank))
        return;
    if (!state.mayReplace) {
        // Without a home folder restoreState() has already said that nothing will be saved, so the
        // reminder is left out.
        if (!state.path.empty())
            std::fprintf(stderr, "talvo: this run's changes were not saved (see above)\n");
        return;
    }
    // A run from the factory bank keeps the state it replaces, under a name of its own; when it
    // cannot, it does not replace it.
    std::string error;
    // Only a --factory run never read the file it is about to replace. An ordinary run started
    // from that file's contents and writes its changes over it. access() skips the copy when there
    // is no file to keep.
    if (options.factory && access(state.path.c_str(), F_OK) == 0) {
        const std::string kept = talvo::standalone::keepState(state.path, error);
        if (kept.empty()) {
            std::fprintf(stderr, "talvo: the state was not saved: %s\n", error.c_str());
            return;
        }
        std::fprintf(stderr, "talvo: kept the state before --factory as %s\n", kept.c_str());
    }
    if (talvo::standalone::saveState(state.path, endBank, error))
        std::fprintf(stderr, "talvo: saved the state to %s\n", state.path.c_str());
    else
        std::fprintf(stderr, "talvo: the state was not saved: %s\n", error.c_str());
}

// Stages 3 to 6, once the plug-in holds its first program.
int play(const Options& options, EmbeddedPlugin& plugin, const StateAtStart& state) {
    Audio audio = openAudio(options);
    // With a window the program goes on silently, so that the editor can still be used. Without
    // one there would be nothing left to do.
    if (!audio.backEnd) {
        std::fprintf(stderr, "talvo: no sound: %s\n", audio.noSound.c_str());
        if (options.noGui)
            return kExitNoSound;
    } else {
        // The plug-in is told the largest block the adapter hands it, so that no period size,
        // now or after a JACK server changes it, makes it reallocate on the audio thread.
        plugin.setSampleRate(audio.backEnd->sampleRate());
        // Rate and block size are set before activate(), while no audio thread can be calling the
        // plug-in.
        plugin.setMaxBlockFrames(EmbeddedPlugin::kDefaultMaxBlock);
        plugin.activate();
    }
    // Made after the state and --program have been applied, since its constructor reads the
    // program that run() will show first.
    LivePlugin live(plugin);
    std::unique_ptr<MainWindow> window = options.noGui ? nullptr : openWindow(plugin);
    if (!audio.backEnd && !window)
        return kExitNoSound;

    // Until here the signals keep their default effect and simply end the process, which loses
    // nothing. From the start of the audio on, a signal leads through the whole closing sequence
    // below.
    installStopSignals();
    if (audio.backEnd && !startAudio(options, *audio.backEnd, live)) {
        // The editor must be gone before its parent window, which is destroyed when this function
        // returns. saveState() is not reached, so the file stays as it was.
        plugin.closeEditor();
        return kExitNoSound;
    }
    // From now on the editor's zoom can resize the window.
    panelResizer.window = window.get();
    const int status = Standalone(live, audio.backEnd.get(), audio.noSound, window.get()).run();

    // The end: the editor first (it may still send an edit), then the audio thread, then the
    // state from the plug-in, which no other thread touches any more.
    plugin.closeEditor();
    // Cleared before the window is destroyed, so that the global listener is never left with a
    // pointer to a dead window.
    panelResizer.window = nullptr;
    window.reset();
    if (audio.backEnd)
        audio.backEnd->stop();
    // Follows stop(), because the audio thread must have made its last render() call before the
    // plug-in is deactivated.
    plugin.deactivate();
    saveState(options, plugin, state);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool done = false;
    // Comes before the plug-in is made, so --help, --version and a bad option answer at once
    // without building an instrument.
    if (const int status = parseOptions(argc, argv, options, done); status != kExitOk || done)
        return status;
    // The 48000 Hz are only a starting value: play() sets the back end's own rate before the
    // plug-in is activated.
    auto plugin =
        EmbeddedPlugin::create(&talvo::createEffect, 48000.0, EmbeddedPlugin::kDefaultMaxBlock,
                               kHostProduct, &panelResizer);
    if (!plugin) {
        std::fprintf(stderr, "talvo: the instrument could not be made (out of memory?)\n");
        return kExitNoSound;
    }
    StateAtStart state;
    restoreState(options, *plugin, state);
    // Both need the restored plug-in: a --program name is looked up in the saved bank, not in the
    // factory bank. If the tuning fails, the program is not looked up at all.
    if (!talvo::standalone::chooseTuning(options.tuning, options.keymap, state.path, *plugin) ||
        !chooseProgram(options, *plugin))
        return kExitUsage;
    // The listing ends before any sound system or window is opened, and before a --scale is
    // written to the user's settings.
    if (options.listPrograms) {
        listPrograms(*plugin);
        return kExitOk;
    }
    // The user's zoom, as the panel's menu keeps it: the editor reads it when it opens.
    if (options.scale && !talvo::writeUserScale(options.scale)) {
        // Unsaved (no home, a read-only disk): this run's scale, as a host's would be.
        std::fprintf(stderr, "talvo: could not save the scale in %s\n",
                     talvo::editorSettingsPath().c_str());
        // Percent become a factor: 125 gives 1.25.
        plugin->setEditorScale(options.scale / 100.0);
    }
    return play(options, *plugin, state);
}
