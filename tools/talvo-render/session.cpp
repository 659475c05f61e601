/*
 * Moves names, parameter values, programs and banks between a loaded plug-in and memory, files or
 * a listing. Saving captures the live values into a ProgramFile or BankFile, encodes them and
 * writes them out. Loading runs the other way: read, decode, check against the plug-in's ID and
 * counts, clamp, and only then apply, so a preset that is refused leaves the plug-in as it was.
 * Parameter values and the program name belong to the selected program, so the bank functions move
 * the selection as they go.
 */
#include "session.h"

#include "presets/file_input.h"
#include "presets/name_match.h"
#include "presets/output_file.h"

#include <cstring>

namespace render {
namespace {

// 64 times 2^20 is 67,108,864 bytes (64 MiB), the size limit handed to readWholeFile.
constexpr std::size_t kMaxPresetBytes = 64u << 20;

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    return readWholeFile(path, "file", kMaxPresetBytes, "larger than any preset file", bytes,
                         error);
}

std::string programNameOf(host::Plugin& plugin) {
    return plugin.programName();
}

// Renames the selected program, so the caller must have selected the right one. The buffer starts
// zeroed and one byte less than its size is copied at most, because std::string::copy adds no
// terminator; a longer name is cut.
void setProgramName(host::Plugin& plugin, const std::string& name) {
    char text[vst2::kVstMaxProgNameLen] = {};
    name.copy(text, sizeof text - 1);
    plugin.dispatch(vst2::effSetProgramName, 0, 0, text);
}

} // namespace

// Asks for each name by index instead of selecting the program. The position in the list is the
// program number, which findProgram and listPrograms rely on.
std::vector<std::string> programNames(host::Plugin& plugin) {
    std::vector<std::string> names;
    for (int i = 0; i < plugin.effect()->numPrograms; ++i)
        names.push_back(plugin.text(vst2::effGetProgramNameIndexed, i));
    return names;
}

std::vector<std::string> parameterNames(host::Plugin& plugin) {
    std::vector<std::string> names;
    for (int i = 0; i < plugin.effect()->numParams; ++i)
        names.push_back(plugin.parameterName(i));
    return names;
}

// Fetches the names afresh on each call, so names changed by a preset loaded earlier are matched
// as they stand now.
bool findProgram(host::Plugin& plugin, const std::string& query, int& program, std::string& error) {
    return findByName(programNames(plugin), query, "program", "--list-programs", program, error);
}

bool findParameter(host::Plugin& plugin, const std::string& query, int& parameter,
                   std::string& error) {
    return findByName(parameterNames(plugin), query, "parameter", "--list-params", parameter,
                      error);
}

// Reads the selected program in index order, so values[i] is parameter i, the same order
// applyProgram writes back. The plug-in's ID goes along because loading compares it.
ProgramFile captureProgram(host::Plugin& plugin) {
    ProgramFile file;
    file.pluginId = plugin.effect()->uniqueID;
    file.pluginVersion = plugin.effect()->version;
    file.program.name = programNameOf(plugin);
    for (int i = 0; i < plugin.effect()->numParams; ++i)
        file.program.values.push_back(plugin.getParameter(i));
    return file;
}

BankFile captureBank(host::Plugin& plugin) {
    BankFile bank;
    bank.pluginId = plugin.effect()->uniqueID;
    bank.pluginVersion = plugin.effect()->version;
    // Must be asked before the loop below, which changes the selection.
    const auto current = std::int32_t(plugin.dispatch(vst2::effGetProgram));
    bank.currentProgram = current;
    for (int i = 0; i < plugin.effect()->numPrograms; ++i) {
        // The capture reads whatever is selected, so selecting comes first. Only the program part
        // is kept; ID and version stand once in the bank.
        plugin.dispatch(vst2::effSetProgram, 0, i);
        bank.programs.push_back(captureProgram(plugin).program);
    }
    // With 128 programs and number 5 selected, the loop ends on 127 and this goes back to 5. An
    // answer outside the plug-in's own range is not sent back.
    if (current >= 0 && current < plugin.effect()->numPrograms)
        plugin.dispatch(vst2::effSetProgram, 0, current);
    return bank;
}

// Overwrites the selected program in place. It sets as many parameters as the program holds,
// without comparing with the plug-in's count; the load path has checked that beforehand.
void applyProgram(host::Plugin& plugin, const PresetProgram& program) {
    for (std::size_t i = 0; i < program.values.size(); ++i)
        plugin.setParameter(vst2::VstInt32(i), program.values[i]);
    setProgramName(plugin, program.name);
}

void applyBank(host::Plugin& plugin, const BankFile& bank) {
    for (std::size_t i = 0; i < bank.programs.size(); ++i) {
        plugin.dispatch(vst2::effSetProgram, 0, vst2::VstIntPtr(i));
        applyProgram(plugin, bank.programs[i]);
    }
    // Without this the last program written would stay selected. A negative number in the bank
    // falls back to program 0.
    plugin.dispatch(vst2::effSetProgram, 0, bank.currentProgram >= 0 ? bank.currentProgram : 0);
}

bool loadProgramData(host::Plugin& plugin, const std::uint8_t* data, std::size_t size,
                     std::string& warning, std::string& error) {
    ProgramFile file;
    // The order matters: the check reads what decoding has filled in, and the first step to fail
    // leaves its message in error.
    if (!decodeProgram(data, size, file, error) ||
        !checkProgramFits(file, plugin.effect()->uniqueID, plugin.effect()->numParams, error))
        return false;
    // Clamping comes before applying, so the plug-in never sees the raw values. The warning is not
    // touched on the failure paths above.
    warning = clampValues(file);
    applyProgram(plugin, file.program);
    return true;
}

bool loadBankData(host::Plugin& plugin, const std::uint8_t* data, std::size_t size,
                  std::string& warning, std::string& error) {
    BankFile bank;
    if (!decodeBank(data, size, bank, error) ||
        !checkBankFits(bank, plugin.effect()->uniqueID, plugin.effect()->numParams,
                       plugin.effect()->numPrograms, error))
        return false;
    warning = clampValues(bank);
    applyBank(plugin, bank);
    return true;
}

bool loadProgramFile(host::Plugin& plugin, const std::string& path, std::string& warning,
                     std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes, error))
        return false;
    // The in-memory loader's messages name no file, so they are collected apart and joined to the
    // path.
    std::string what;
    if (!loadProgramData(plugin, bytes.data(), bytes.size(), warning, what)) {
        error = path + ": " + what;
        return false;
    }
    // An empty warning means nothing was clamped; a bare path prefix would look like a warning, so
    // it stays empty.
    if (!warning.empty())
        warning = path + ": " + warning;
    return true;
}

bool loadBankFile(host::Plugin& plugin, const std::string& path, std::string& warning,
                  std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes, error))
        return false;
    std::string what;
    if (!loadBankData(plugin, bytes.data(), bytes.size(), warning, what)) {
        error = path + ": " + what;
        return false;
    }
    if (!warning.empty())
        warning = path + ": " + warning;
    return true;
}

bool saveProgramFile(host::Plugin& plugin, const std::string& path, std::string& error) {
    return writeWholeFile(path, encodeProgram(captureProgram(plugin)), error);
}

// Saving a bank is not a passive read: captureBank switches the plug-in through its programs, so
// it should not run in the middle of rendering.
bool saveBankFile(host::Plugin& plugin, const std::string& path, std::string& error) {
    return writeWholeFile(path, encodeBank(captureBank(plugin)), error);
}

void listPrograms(host::Plugin& plugin, std::FILE* out) {
    // If this number matches no index in the list, no line gets the star.
    const auto current = plugin.dispatch(vst2::effGetProgram);
    const std::vector<std::string> names = programNames(plugin);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::fprintf(out, "%c%3zu  %s\n", vst2::VstIntPtr(i) == current ? '*' : ' ', i,
                     names[i].c_str());
}

void listParameters(host::Plugin& plugin, std::FILE* out) {
    std::fprintf(out, "%5s  %-22s %-6s %s\n", "index", "name", "label", "value");
    for (int i = 0; i < plugin.effect()->numParams; ++i)
        std::fprintf(out, "%5d  %-22s %-6s %s\n", i, plugin.parameterName(i).c_str(),
                     plugin.parameterLabel(i).c_str(), plugin.parameterDisplay(i).c_str());
}

void printInfo(host::Plugin& plugin, const std::string& path, std::FILE* out) {
    const vst2::AEffect* e = plugin.effect();
    std::string flags;
    const struct {
        vst2::VstInt32 bit;
        const char* name;
    } flagNames[] = {{vst2::effFlagsHasEditor, "editor"},
                     {vst2::effFlagsCanReplacing, "replacing"},
                     {vst2::effFlagsProgramChunks, "chunks"},
                     {vst2::effFlagsIsSynth, "synth"},
                     {vst2::effFlagsNoSoundInStop, "no-sound-in-stop"},
                     {vst2::effFlagsCanDoubleReplacing, "double-replacing"}};
    // Bits without an entry in the table are not shown. With the editor and synth bits set, the
    // text becomes "editor synth".
    for (const auto& f : flagNames)
        if (e->flags & f.bit)
            flags += std::string(flags.empty() ? "" : " ") + f.name;
    const auto category = plugin.dispatch(vst2::effGetPlugCategory);
    std::fprintf(out, "%-16s%s\n", "file:", path.c_str());
    std::fprintf(out, "%-16s%s\n", "effect name:", plugin.text(vst2::effGetEffectName).c_str());
    std::fprintf(out, "%-16s%s\n", "vendor:", plugin.text(vst2::effGetVendorString).c_str());
    std::fprintf(out, "%-16s%s\n", "product:", plugin.text(vst2::effGetProductString).c_str());
    std::fprintf(out, "%-16s%ld\n",
                 "vendor version:", long(plugin.dispatch(vst2::effGetVendorVersion)));
    std::fprintf(out, "%-16s'%s' (0x%08X)\n", "unique ID:", fourCharText(e->uniqueID).c_str(),
                 unsigned(e->uniqueID));
    std::fprintf(out, "%-16s%d\n", "version:", e->version);
    std::fprintf(out, "%-16s%ld\n", "VST version:", long(plugin.dispatch(vst2::effGetVstVersion)));
    std::fprintf(out, "%-16s%s\n", "category:",
                 category == vst2::kPlugCategSynth    ? "instrument"
                 : category == vst2::kPlugCategEffect ? "effect"
                                                      : "unknown");
    std::fprintf(out, "%-16s%d\n", "programs:", e->numPrograms);
    std::fprintf(out, "%-16s%d\n", "parameters:", e->numParams);
    std::fprintf(out, "%-16s%d\n", "inputs:", e->numInputs);
    std::fprintf(out, "%-16s%d\n", "outputs:", e->numOutputs);
    std::fprintf(out, "%-16s%d frames\n", "initial delay:", e->initialDelay);
    std::fprintf(out, "%-16s%s\n", "flags:", flags.c_str());
    std::fprintf(out, "%-16s%ld \"%s\"\n", "program:", long(plugin.dispatch(vst2::effGetProgram)),
                 plugin.programName().c_str());
}

} // namespace render
