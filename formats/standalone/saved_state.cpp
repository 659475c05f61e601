/*
 * Keeps the plug-in's programs in a file between runs. captureBank() and applyBank() copy between
 * the plug-in and a BankFile in memory, loadState() and saveState() carry a BankFile from and to
 * the disk, and sameBank() tells whether two differ. loadState() asks the plug-in for its id and
 * counts but changes nothing in it: a loaded bank takes effect when the caller hands it to
 * applyBank(). A damaged file, or one that must make way, is renamed, not deleted.
 */
#include "formats/standalone/saved_state.h"

#include "presets/file_input.h"
#include "presets/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvo::standalone {

namespace {

// A bank of 64 programs of 61 values is about 20 kB; anything far larger is not ours.
constexpr std::size_t kMaxStateBytes = 1u << 20;

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()))
        if (entry->pw_dir && *entry->pw_dir)
            return entry->pw_dir;
    return "";
}

bool exists(const std::string& path) {
    // lstat() does not follow links, so a link whose target is gone still counts as a taken name.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// `path` with the suffix, or with the suffix and the first free number from 2 on; empty when
// all of them are taken.
std::string freeName(const std::string& path, const char* suffix) {
    const std::string base = path + suffix;
    if (!exists(base))
        return base;
    for (int i = 2; i < 1000; ++i) {
        const std::string numbered = base + "-" + std::to_string(i);
        if (!exists(numbered))
            return numbered;
    }
    return "";
}

} // namespace

bool makeFolders(const std::string& folder, std::string& error) {
    // Starting at 1 passes over a leading slash. For "/home/a/.config" the parts are "/home",
    // "/home/a" and then the whole, in that order because mkdir() makes one level at a time.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

std::string stateFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // A relative value is ignored in favour of the home folder. When that is unknown too, the
    // empty path says that there is no place for the file.
    if (config && config[0] == '/')
        folder = config;
    else if (const std::string home = homeFolder(); !home.empty())
        folder = home + "/.config";
    else
        return "";
    return folder + "/talvo/state.fxb";
}

render::BankFile captureBank(adapter::EmbeddedPlugin& plugin) {
    render::BankFile bank;
    bank.pluginId = plugin.effect()->uniqueID;
    bank.pluginVersion = plugin.effect()->version;
    // The values are read from the selected program, so the loop moves the selection through the
    // programs and the call after it puts this one back.
    const std::int32_t current = plugin.program();
    bank.currentProgram = current;
    for (std::int32_t p = 0; p < plugin.programCount(); ++p) {
        plugin.setProgram(p);
        render::PresetProgram program;
        program.name = plugin.programName();
        for (std::int32_t i = 0; i < plugin.parameterCount(); ++i)
            program.values.push_back(plugin.getParameter(i));
        bank.programs.push_back(std::move(program));
    }
    plugin.setProgram(current);
    return bank;
}

void applyBank(adapter::EmbeddedPlugin& plugin, const render::BankFile& bank) {
    for (std::size_t p = 0; p < bank.programs.size(); ++p) {
        // Selected first, because the values and the name go to the current program. The bank must
        // already fit the plug-in's counts, as one from loadState() does.
        plugin.setProgram(std::int32_t(p));
        const render::PresetProgram& program = bank.programs[p];
        for (std::size_t i = 0; i < program.values.size(); ++i)
            plugin.setParameter(std::int32_t(i), program.values[i]);
        plugin.setProgramName(program.name);
    }
    const bool valid = bank.currentProgram >= 0 && bank.currentProgram < plugin.programCount();
    plugin.setProgram(valid ? bank.currentProgram : 0);
}

bool sameBank(const render::BankFile& a, const render::BankFile& b) {
    // The plug-in id and version are left out of the comparison. Values are compared exactly, so
    // the smallest change counts as a difference.
    if (a.currentProgram != b.currentProgram || a.programs.size() != b.programs.size())
        return false;
    for (std::size_t p = 0; p < a.programs.size(); ++p)
        if (a.programs[p].name != b.programs[p].name ||
            a.programs[p].values != b.programs[p].values)
            return false;
    return true;
}

StateLoad loadState(const std::string& path, adapter::EmbeddedPlugin& plugin, bool setAside) {
    StateLoad load;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT)
        return load;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!render::readWholeFile(path, "file", kMaxStateBytes, "larger than any bank of Talvo", bytes,
                               error)) {
        // Too large counts as damaged: it was read and is not a bank of ours.
        if (error.find("larger than") == std::string::npos) {
            // Told apart by the words "larger than" from the text passed to readWholeFile(), so
            // the two must change together. The unreadable file stays where it is.
            load.result = StateLoad::Result::unreadable;
            load.problem = error;
            return load;
        }
        load.problem = "larger than any bank of Talvo";
    } else if (render::decodeBank(bytes.data(), bytes.size(), load.bank, error) &&
               render::checkBankFits(load.bank, plugin.effect()->uniqueID, plugin.parameterCount(),
                                     plugin.programCount(), error)) {
        if (load.bank.currentProgram >= plugin.programCount())
            load.bank.currentProgram = 0;
        load.result = StateLoad::Result::loaded;
        return load;
    } else {
        load.problem = error;
    }
    load.result = StateLoad::Result::damaged;
    // decodeBank() writes straight into load.bank, so a failure there or in checkBankFits() can
    // leave contents that must not reach the caller.
    load.bank = render::BankFile{};
    if (setAside) {
        const std::string target = freeName(path, ".damaged");
        if (!target.empty() && std::rename(path.c_str(), target.c_str()) == 0)
            load.setAsidePath = target;
    }
    return load;
}

std::string keepState(const std::string& path, std::string& error) {
    const std::string target = freeName(path, ".old");
    if (target.empty()) {
        // The range in this message follows the loop limit in freeName().
        error = "every name for keeping " + path + " is taken (" + path + ".old to .old-999)";
        return "";
    }
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        error = "cannot keep " + path + " as " + target + ": " + std::strerror(errno);
        return "";
    }
    return target;
}

bool saveState(const std::string& path, const render::BankFile& bank, std::string& error) {
    const std::size_t slash = path.find_last_of('/');
    // A path without a slash lies in the current folder, and a slash at 0 means the root; neither
    // has to be made.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash), error))
        return false;
    return render::writeWholeFile(path, render::encodeBank(bank), error);
}

} // namespace talvo::standalone
