// What the standalone remembers between runs: the whole program bank and the current program, as
// a VST 2 bank file (.fxb) that any host, and talvo-render's --load-fxb, can also read.
#pragma once

#include "formats/adapter/embedded_plugin.h"
#include "presets/presets.h"

#include <string>

namespace talvo::standalone {

// $XDG_CONFIG_HOME/talvo/state.fxb, or ~/.config/talvo/state.fxb when XDG_CONFIG_HOME is unset,
// empty or not an absolute path. Empty when there is no home folder either.
std::string stateFilePath();

// The plug-in's bank as it stands, selecting each program in turn (the current one again after).
// Off the audio thread only.
render::BankFile captureBank(adapter::EmbeddedPlugin& plugin);
// Every program's values and name, then the bank's current program.
void applyBank(adapter::EmbeddedPlugin& plugin, const render::BankFile& bank);

bool sameBank(const render::BankFile& a, const render::BankFile& b);

struct StateLoad {
    enum class Result {
        missing,    // no file: start from the factory bank
        loaded,     // `bank` holds the file's bank
        damaged,    // not a bank of this plug-in; moved to `setAsidePath` unless that failed
        unreadable, // there, but could not be read: must not be replaced
    };
    Result result = Result::missing;
    render::BankFile bank;
    std::string problem;      // what is wrong with a damaged or unreadable file
    std::string setAsidePath; // where a damaged file now is; empty when it could not be moved
};

// Reads and checks the file against the plug-in. A damaged file is renamed aside (to
// "<path>.damaged", or with a number after it when that name is taken) only when `setAside`.
StateLoad loadState(const std::string& path, adapter::EmbeddedPlugin& plugin, bool setAside);

// Renames the state file aside before a --factory run saves over it: to "<path>.old", or, when
// that is taken, "<path>.old-2", "-3" and so on, so that no kept bank is ever replaced. The new
// name, or empty with `error` when the file could not be kept.
std::string keepState(const std::string& path, std::string& error);

// Makes every missing folder of `folder`, as mkdir -p does.
bool makeFolders(const std::string& folder, std::string& error);

// Writes the bank whole (a temporary file renamed over the old one), making the folder first.
bool saveState(const std::string& path, const render::BankFile& bank, std::string& error);

} // namespace talvo::standalone
