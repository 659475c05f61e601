// The preset files VST 2 hosts exchange, in their parameter-list forms: a program (.fxp, 'FxCk')
// and a bank (.fxb, 'FxBk'). All fields are big-endian; every record starts with 'CcnK' and the
// number of bytes that follow its size field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

constexpr std::size_t kPresetNameBytes = 28;    // program name field, zero-padded
constexpr std::size_t kProgramHeaderBytes = 56; // an fxp record before its values
constexpr std::size_t kBankHeaderBytes = 156;   // an fxb record before its programs

struct PresetProgram {
    std::string name; // at most 27 characters are stored
    std::vector<float> values;
};

struct ProgramFile {
    std::int32_t pluginId = 0;
    std::int32_t pluginVersion = 0;
    PresetProgram program;
};

struct BankFile {
    std::int32_t pluginId = 0;
    std::int32_t pluginVersion = 0;
    std::int32_t currentProgram = -1; // stored by version 2 banks; -1 when unknown
    std::vector<PresetProgram> programs;
};

std::vector<std::uint8_t> encodeProgram(const ProgramFile& file);
std::vector<std::uint8_t> encodeBank(const BankFile& file); // writes a version 2 bank

// Decoding checks magics, sizes and counts; the error says what is wrong.
bool decodeProgram(const std::uint8_t* data, std::size_t size, ProgramFile& file,
                   std::string& error);
bool decodeBank(const std::uint8_t* data, std::size_t size, BankFile& file, std::string& error);

// Checks that a decoded preset belongs to the plug-in: its unique ID, its parameter count (and
// program count for banks), and that every value is a finite number.
bool checkProgramFits(const ProgramFile& file, std::int32_t pluginId, std::int32_t numParams,
                      std::string& error);
bool checkBankFits(const BankFile& file, std::int32_t pluginId, std::int32_t numParams,
                   std::int32_t numPrograms, std::string& error);

// Hosts store whatever they set, so a saved value may lie a little outside 0..1: such values are
// clamped into it. Answers what was changed ("" when nothing was): how many values, and the
// first few of them with their parameter numbers.
std::string clampValues(ProgramFile& file);
std::string clampValues(BankFile& file);

// 'Tlv1' (0x546C7631) for printing an ID.
std::string fourCharText(std::int32_t id);

} // namespace render
