// What talvo-render asks of a loaded plug-in besides rendering: names, identity, presets and
// settings, all through the VST 2 dispatcher.
#pragma once

#include "host/host.h"
#include "presets/presets.h"

#include <cstdio>
#include <string>
#include <vector>

namespace render {

std::vector<std::string> programNames(host::Plugin& plugin);
std::vector<std::string> parameterNames(host::Plugin& plugin);

// Resolves a program given by number or by name (case-insensitive). On failure `error` says
// why, with a "did you mean" list when names come close; it reads after the plug-in's name
// ("has no program named ...").
bool findProgram(host::Plugin& plugin, const std::string& query, int& program, std::string& error);
bool findParameter(host::Plugin& plugin, const std::string& query, int& parameter,
                   std::string& error);

// The current program as the parameter values getParameter answers, and its name.
ProgramFile captureProgram(host::Plugin& plugin);
// Every program, selecting each in turn; the current program is selected again afterwards.
BankFile captureBank(host::Plugin& plugin);
void applyProgram(host::Plugin& plugin, const PresetProgram& program);
void applyBank(host::Plugin& plugin, const BankFile& bank);

// Decodes and checks a preset held in memory against the plug-in, then applies it, with values
// outside 0..1 clamped (`warning` then says so, else it is ""); messages name no file.
bool loadProgramData(host::Plugin& plugin, const std::uint8_t* data, std::size_t size,
                     std::string& warning, std::string& error);
bool loadBankData(host::Plugin& plugin, const std::uint8_t* data, std::size_t size,
                  std::string& warning, std::string& error);
// Reads, decodes and checks a preset file against the plug-in; errors name the file. Values
// outside 0..1 are clamped; `warning` then says so (naming the file), and is "" otherwise.
bool loadProgramFile(host::Plugin& plugin, const std::string& path, std::string& warning,
                     std::string& error);
bool loadBankFile(host::Plugin& plugin, const std::string& path, std::string& warning,
                  std::string& error);
bool saveProgramFile(host::Plugin& plugin, const std::string& path, std::string& error);
bool saveBankFile(host::Plugin& plugin, const std::string& path, std::string& error);

void listPrograms(host::Plugin& plugin, std::FILE* out);
void listParameters(host::Plugin& plugin, std::FILE* out);
void printInfo(host::Plugin& plugin, const std::string& path, std::FILE* out);

} // namespace render
