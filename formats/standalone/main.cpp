// talvo: the instrument on its own, as a JACK client with the editor in a window of its own.
#include "formats/adapter/embedded_plugin.h"
#include "formats/standalone/jack_engine.h"
#include "formats/standalone/main_window.h"
#include "formats/standalone/saved_state.h"
#include "shell/synth_plugin.h"

#include "presets/name_match.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using talvo::adapter::EmbeddedPlugin;
using talvo::standalone::JackEngine;
using talvo::standalone::MainWindow;

constexpr const char* kClientName = "talvo";
constexpr const char* kHostProduct = "Talvo standalone";
// How often the editor is idled and the figures refreshed when nothing else happens.
constexpr int kIdleMilliseconds = 20;

constexpr int kExitOk = 0;
constexpr int kExitJack = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: talvo [options]\n"
    "Plays Talvo as the JACK client \"talvo\": MIDI in at midi_in, sound out at out_left and\n"
    "out_right. The editor opens in a window of its own; Page Up and Page Down, the strip's\n"
    "buttons, or the mouse wheel over the strip choose the program, and so do MIDI program\n"
    "changes.\n"
    "\n"
    "  --program P       start with program P, by number (0 to 63) or by name\n"
    "  --name NAME       the JACK client's name instead of talvo\n"
    "  --connect         connect the outputs to the system playback ports and every physical\n"
    "                    MIDI source to midi_in\n"
    "  --no-gui          no window; type n (next), p (previous), a program number or name,\n"
    "                    then Enter, on standard input; q quits\n"
    "  --factory         start from the factory bank instead of the saved state\n"
    "  --list-programs   list the programs and exit\n"
    "  -h, --help        this text\n"
    "      --version     the version\n"
    "\n"
    "On quit talvo saves the bank and the current program to $XDG_CONFIG_HOME/talvo/state.fxb\n"
    "(~/.config/talvo/state.fxb) and restores them at the next start. A --factory run that saves\n"
    "first keeps the state it replaces as state.fxb.old, or state.fxb.old-2, -3 and so on when\n"
    "that name is taken: no kept bank is ever overwritten.\n"
    "Exit status: 0 after a clean end (window closed, q, SIGINT, SIGTERM), 1 when no JACK server\n"
    "runs or the server went away, 2 for bad options.\n";

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) {
    stopRequested.store(true);
}

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

struct Options {
    std::string program;
    std::string clientName = kClientName;
    bool connect = false;
    bool noGui = false;
    bool factory = false;
    bool listPrograms = false;
};

// 0 to go on, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& options, bool& done) {
    done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        if (arg == "--connect") {
            options.connect = true;
        } else if (arg == "--no-gui") {
            options.noGui = true;
        } else if (arg == "--factory") {
            options.factory = true;
        } else if (arg == "--list-programs") {
            options.listPrograms = true;
        } else if (arg == "--name" || arg.rfind("--name=", 0) == 0) {
            if (arg == "--name") {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "talvo: --name needs a JACK client name\n");
                    return kExitUsage;
                }
                options.clientName = argv[++i];
            } else {
                options.clientName = arg.substr(std::strlen("--name="));
            }
            if (options.clientName.empty()) {
                std::fprintf(stderr, "talvo: --name needs a JACK client name\n");
                return kExitUsage;
            }
        } else if (arg == "--program" || arg.rfind("--program=", 0) == 0) {
            if (arg == "--program") {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "talvo: --program needs a number or a name\n");
                    return kExitUsage;
                }
                options.program = argv[++i];
            } else {
                options.program = arg.substr(std::strlen("--program="));
            }
        } else {
            std::fprintf(stderr, "talvo: unknown option \"%s\" (talvo --help lists them)\n",
                         arg.c_str());
            return kExitUsage;
        }
    }
    return kExitOk;
}

std::vector<std::string> programNames(const EmbeddedPlugin& plugin) {
    std::vector<std::string> names;
    for (std::int32_t p = 0; p < plugin.programCount(); ++p)
        names.push_back(plugin.programNameIndexed(p));
    return names;
}

void listPrograms(const EmbeddedPlugin& plugin) {
    const std::int32_t current = plugin.program();
    const std::vector<std::string> names = programNames(plugin);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("%c%3zu  %s\n", std::int32_t(i) == current ? '*' : ' ', i, names[i].c_str());
}

void reportProgram(const EmbeddedPlugin& plugin, std::int32_t program) {
    std::printf("program %d \"%s\"\n", int(program), plugin.programNameIndexed(program).c_str());
    std::fflush(stdout);
}

// Lines typed on standard input when there is no window.
class ConsoleInput {
public:
    bool open() const { return open_; }
    // Reads what is there; complete lines go to `lines`.
    void read(std::vector<std::string>& lines) {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            open_ = false; // end of input: the program goes on without it
            return;
        }
        pending_.append(buffer, std::size_t(got));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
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

class Standalone {
public:
    Standalone(EmbeddedPlugin& plugin, JackEngine& engine) : plugin_(plugin), engine_(engine) {
        shown_ = engine.currentProgram();
    }

    void step(int delta) {
        const std::int32_t count = plugin_.programCount();
        shown_ = ((shown_ + delta) % count + count) % count;
        engine_.requestProgram(shown_);
    }
    void select(std::int32_t program) {
        shown_ = program;
        engine_.requestProgram(program);
    }

    // A console line: false when it asks to quit.
    bool command(const std::string& line) {
        if (line.empty())
            return true;
        if (line == "q" || line == "quit")
            return false;
        if (line == "n" || line == "next" || line == "+")
            step(1);
        else if (line == "p" || line == "prev" || line == "previous" || line == "-")
            step(-1);
        else {
            int program = 0;
            std::string error;
            if (render::findByName(programNames(plugin_), line, "program", "--list-programs",
                                   program, error))
                select(program);
            else
                std::fprintf(stderr, "talvo: Talvo %s\n", error.c_str());
        }
        return true;
    }

    // Follows what the process thread did (a MIDI program change included) and reports it.
    void refresh(MainWindow* window) {
        const std::int32_t current = engine_.currentProgram();
        if (current != reported_) {
            reported_ = current;
            shown_ = current;
            reportProgram(plugin_, current);
        }
        const std::uint32_t xruns = engine_.xruns();
        if (xruns != reportedXruns_) {
            reportedXruns_ = xruns;
            if (!window)
                std::fprintf(stderr, "talvo: xrun (%u so far)\n", unsigned(xruns));
        }
        if (window) {
            MainWindow::StripText text;
            text.program = current;
            text.programName = plugin_.programNameIndexed(current);
            text.xruns = xruns;
            text.sampleRate = engine_.sampleRate();
            text.bufferFrames = engine_.bufferFrames();
            window->update(text);
        }
    }

private:
    EmbeddedPlugin& plugin_;
    JackEngine& engine_;
    std::int32_t shown_ = 0;
    std::int32_t reported_ = -1;
    std::uint32_t reportedXruns_ = 0;
};

void explainNoServer() {
    std::fprintf(stderr, "talvo: no JACK server is running. Start one first, for example:\n"
                         "  jackd -d alsa -d hw:0 -r 48000 -p 256   (or with QjackCtl)\n"
                         "  pw-jack talvo                           (on a PipeWire desktop)\n");
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    bool done = false;
    if (const int status = parseOptions(argc, argv, options, done); status != kExitOk || done)
        return status;

    auto plugin = EmbeddedPlugin::create(&talvo::createEffect, 48000.0,
                                         EmbeddedPlugin::kDefaultMaxBlock, kHostProduct);
    if (!plugin) {
        std::fprintf(stderr, "talvo: the instrument could not be made (out of memory?)\n");
        return kExitJack;
    }

    // The saved state, unless the factory bank is asked for. Only a run that will save again
    // sets a damaged file aside; listing leaves it where it is.
    using talvo::standalone::StateLoad;
    const std::string statePath = talvo::standalone::stateFilePath();
    bool mayReplaceState = !statePath.empty();
    if (statePath.empty())
        std::fprintf(stderr, "talvo: no home folder: the state is neither restored nor saved\n");
    if (!statePath.empty() && !options.factory) {
        const StateLoad load =
            talvo::standalone::loadState(statePath, *plugin, !options.listPrograms);
        switch (load.result) {
        case StateLoad::Result::missing:
            break;
        case StateLoad::Result::loaded:
            talvo::standalone::applyBank(*plugin, load.bank);
            break;
        case StateLoad::Result::damaged:
            if (options.listPrograms) {
                std::fprintf(stderr, "talvo: %s is damaged (%s); listing the factory bank\n",
                             statePath.c_str(), load.problem.c_str());
            } else if (!load.setAsidePath.empty()) {
                std::fprintf(stderr,
                             "talvo: %s is damaged (%s); moved it to %s and starting from the "
                             "factory bank\n",
                             statePath.c_str(), load.problem.c_str(), load.setAsidePath.c_str());
            } else {
                std::fprintf(stderr,
                             "talvo: %s is damaged (%s) and could not be moved aside; starting "
                             "from the factory bank, and this run's state will not be saved\n",
                             statePath.c_str(), load.problem.c_str());
                mayReplaceState = false;
            }
            break;
        case StateLoad::Result::unreadable:
            std::fprintf(stderr,
                         "talvo: %s; starting from the factory bank, and this run's state will "
                         "not be saved\n",
                         load.problem.c_str());
            mayReplaceState = false;
            break;
        }
    }
    // What the state file holds now (or the factory bank): the run saves only what differs.
    const render::BankFile startBank = talvo::standalone::captureBank(*plugin);
    if (!options.program.empty()) {
        int program = 0;
        std::string error;
        if (!render::findByName(programNames(*plugin), options.program, "program",
                                "--list-programs", program, error)) {
            std::fprintf(stderr, "talvo: --program: Talvo %s\n", error.c_str());
            return kExitUsage;
        }
        plugin->setProgram(program);
    }
    if (options.listPrograms) {
        listPrograms(*plugin);
        return kExitOk;
    }

    JackEngine::OpenFailure failure{};
    std::string error;
    auto engine = JackEngine::open(options.clientName.c_str(), failure, error);
    if (!engine) {
        if (failure == JackEngine::OpenFailure::noServer)
            explainNoServer();
        else
            std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return kExitJack;
    }
    // The plug-in is told the largest block the adapter hands it, so that no period size, now or
    // after the server changes it, makes the plug-in reallocate on the process thread.
    plugin->setSampleRate(engine->sampleRate());
    plugin->setMaxBlockFrames(EmbeddedPlugin::kDefaultMaxBlock);
    plugin->activate();

    std::unique_ptr<MainWindow> window;
    if (!options.noGui) {
        std::int32_t width = 0, height = 0;
        if (!plugin->editorSize(width, height)) {
            std::fprintf(stderr, "talvo: the editor has no size; running without a window\n");
        } else if (!(window = MainWindow::open(width, height, error))) {
            std::fprintf(stderr, "talvo: %s; running without a window (--no-gui)\n", error.c_str());
        } else if (!plugin->openEditor(window->panelParent())) {
            std::fprintf(stderr, "talvo: the editor did not open; running without a window\n");
            window.reset();
        } else {
            window->show();
        }
    }

    installStopSignals();
    if (!engine->start(*plugin, error)) {
        std::fprintf(stderr, "talvo: %s\n", error.c_str());
        return kExitJack;
    }
    std::fprintf(stderr, "talvo: JACK client \"%s\" at %.0f Hz, %u frames per period\n",
                 engine->clientName().c_str(), engine->sampleRate(),
                 unsigned(engine->bufferFrames()));
    if (options.connect) {
        std::string report;
        engine->connectPhysicalPorts(report);
        std::fprintf(stderr, "talvo: connections:\n%s", report.c_str());
    }

    Standalone standalone(*plugin, *engine);
    ConsoleInput console;
    const bool readConsole = !window;
    if (readConsole && isatty(STDIN_FILENO))
        std::fprintf(stderr, "talvo: n next, p previous, a program number or name, q quits "
                             "(then Enter)\n");
    int status = kExitOk;
    bool running = true;
    std::vector<MainWindow::Command> commands;
    std::vector<std::string> lines;
    while (running && !stopRequested.load()) {
        std::string reason;
        if (engine->serverGone(reason)) {
            std::fprintf(stderr, "talvo: the JACK server went away (%s)\n", reason.c_str());
            status = kExitJack;
            break;
        }
        standalone.refresh(window.get());
        pollfd waits[1] = {};
        nfds_t count = 0;
        if (window)
            waits[count++] = {window->connectionNumber(), POLLIN, 0};
        else if (readConsole && console.open())
            waits[count++] = {STDIN_FILENO, POLLIN, 0};
        ::poll(waits, count, kIdleMilliseconds);
        if (window) {
            commands.clear();
            window->handleEvents(commands);
            for (MainWindow::Command command : commands) {
                if (command == MainWindow::Command::close)
                    running = false;
                else
                    standalone.step(command == MainWindow::Command::nextProgram ? 1 : -1);
            }
            plugin->idleEditor();
        } else if (count > 0 && (waits[0].revents & (POLLIN | POLLHUP))) {
            lines.clear();
            console.read(lines);
            for (const std::string& line : lines)
                if (!standalone.command(line))
                    running = false;
        }
    }

    // The end: the editor first (it may still send an edit), then the process thread, then the
    // state from the plug-in, which no other thread touches any more.
    plugin->closeEditor();
    window.reset();
    engine->stop();
    plugin->deactivate();
    const render::BankFile endBank = talvo::standalone::captureBank(*plugin);
    if (mayReplaceState && !talvo::standalone::sameBank(startBank, endBank)) {
        // A run from the factory bank keeps the state it replaces, under a name of its own.
        bool kept = true;
        if (options.factory && access(statePath.c_str(), F_OK) == 0) {
            const std::string keptPath = talvo::standalone::keepState(statePath, error);
            kept = !keptPath.empty();
            if (kept)
                std::fprintf(stderr, "talvo: kept the state before --factory as %s\n",
                             keptPath.c_str());
        }
        if (kept && talvo::standalone::saveState(statePath, endBank, error))
            std::fprintf(stderr, "talvo: saved the state to %s\n", statePath.c_str());
        else
            std::fprintf(stderr, "talvo: the state was not saved: %s\n", error.c_str());
    } else if (!mayReplaceState && !statePath.empty() &&
               !talvo::standalone::sameBank(startBank, endBank)) {
        std::fprintf(stderr, "talvo: this run's changes were not saved (see above)\n");
    }
    return status;
}
