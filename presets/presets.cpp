/*
 * Converts between VST 2 preset files, single programs and whole banks, and the structures in
 * memory. Decoding checks only that the bytes form a consistent record; whether the content suits
 * a given plug-in is a second step, checkProgramFits or checkBankFits, which compares ID and
 * counts and refuses values that are not finite. clampValues then brings finite values outside
 * 0..1 into range and reports what it changed. A bank is a header followed by complete program
 * records, so both formats share appendProgram and decodeProgramRecord. All numbers are stored
 * with the high byte first.
 */
#include "presets/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace render {
namespace {

// Puts the first letter in the top byte, matching put32 and get32, so the letters stand in the
// file in reading order: "CcnK" becomes 0x43636E4B. The array of five counts the terminating zero.
constexpr std::uint32_t code(const char (&text)[5]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) |
           (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t kChunkMagic = code("CcnK");
constexpr std::uint32_t kProgramMagic = code("FxCk");
constexpr std::uint32_t kBankMagic = code("FxBk");
constexpr std::uint32_t kProgramChunkMagic = code("FPCh");
constexpr std::uint32_t kBankChunkMagic = code("FBCh");
constexpr std::size_t kBankFutureBytes = 128; // version 2: current program, then 124 reserved

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 24));
    out.push_back(std::uint8_t(value >> 16));
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void putFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    put32(out, bits);
}

float getFloat(const std::uint8_t* p) {
    const std::uint32_t bits = get32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::size_t programBytes(std::size_t numParams) {
    return kProgramHeaderBytes + 4 * numParams;
}

void appendProgram(std::vector<std::uint8_t>& out, std::int32_t pluginId, std::int32_t version,
                   const PresetProgram& program) {
    put32(out, kChunkMagic);
    // The size field leaves out the magic and itself, 8 bytes together; the decoders add them
    // back.
    put32(out, std::uint32_t(programBytes(program.values.size()) - 8));
    put32(out, kProgramMagic);
    put32(out, 1); // format version
    put32(out, std::uint32_t(pluginId));
    put32(out, std::uint32_t(version));
    put32(out, std::uint32_t(program.values.size()));
    // The field is zero-filled and at most kPresetNameBytes - 1 characters are copied, so a longer
    // name is cut and the stored one still ends in a zero.
    char name[kPresetNameBytes] = {};
    std::strncpy(name, program.name.c_str(), kPresetNameBytes - 1);
    out.insert(out.end(), name, name + kPresetNameBytes);
    for (float value : program.values)
        putFloat(out, value);
}

std::string magicText(std::uint32_t magic) {
    return fourCharText(std::int32_t(magic));
}

// Decodes one program record of exactly `size` bytes.
bool decodeProgramRecord(const std::uint8_t* data, std::size_t size, ProgramFile& file,
                         std::string& error) {
    // Must come first: the reads at fixed offsets below rely on a full header being there.
    if (size < kProgramHeaderBytes) {
        error = "too short for a program (" + std::to_string(size) + " bytes, a header alone is " +
                std::to_string(kProgramHeaderBytes) + ")";
        return false;
    }
    if (get32(data) != kChunkMagic) {
        error = "not a VST preset (no 'CcnK' magic)";
        return false;
    }
    const std::uint32_t magic = get32(data + 8);
    if (magic == kProgramChunkMagic) {
        error = "holds an opaque chunk ('FPCh'); only parameter-list programs ('FxCk') are read";
        return false;
    }
    if (magic != kProgramMagic) {
        error = "not a program ('" + magicText(magic) + "' where 'FxCk' belongs)";
        return false;
    }
    const std::uint32_t byteSize = get32(data + 4);
    // Widened before the addition, so that with a 64-bit size_t a stored size near 2^32 cannot
    // wrap round to a small number.
    if (std::size_t(byteSize) + 8 != size) {
        error = "wrong size: the record says " + std::to_string(std::size_t(byteSize) + 8) +
                " bytes, " + std::to_string(size) + " are there";
        return false;
    }
    const std::uint32_t numParams = get32(data + 24);
    // The division bounds the count before programBytes multiplies it, so a huge count cannot
    // overflow into a match. The second test catches leftover bytes: with 14 bytes after the
    // header, 3 parameters pass the first test but need only 12.
    if (numParams > (size - kProgramHeaderBytes) / 4 || programBytes(numParams) != size) {
        // The count is capped at 2^28 for the message only, which keeps 4 * count within 32 bits.
        error = "wrong size: " + std::to_string(numParams) + " parameters need " +
                std::to_string(programBytes(std::min<std::size_t>(numParams, 1u << 28))) +
                " bytes, the record has " + std::to_string(size);
        return false;
    }
    // The caller's file is written only from here on, after every check has passed.
    file.pluginId = std::int32_t(get32(data + 16));
    file.pluginVersion = std::int32_t(get32(data + 20));
    const char* name = reinterpret_cast<const char*>(data + 28);
    // A name may fill its field without a terminating zero, so the length is bounded by the field.
    file.program.name.assign(name, strnlen(name, kPresetNameBytes));
    file.program.values.resize(numParams);
    for (std::uint32_t i = 0; i < numParams; ++i)
        file.program.values[i] = getFloat(data + kProgramHeaderBytes + 4 * i);
    return true;
}

// Refuses only NaN and infinities. A finite value such as 1.5 passes and is left for clampValues.
bool checkValues(const PresetProgram& program, std::string& error) {
    for (std::size_t i = 0; i < program.values.size(); ++i) {
        const float v = program.values[i];
        if (!std::isfinite(v)) {
            char text[96];
            std::snprintf(text, sizeof text, "parameter %zu holds %g, not a number in 0..1", i,
                          double(v));
            error = text;
            return false;
        }
    }
    return true;
}

// Clamps one program's values; adds to the count and, for the first few, to the list.
void clampProgram(PresetProgram& program, const std::string& where, int& count, std::string& list) {
    constexpr int kListed = 3;
    for (std::size_t i = 0; i < program.values.size(); ++i) {
        float& v = program.values[i];
        // NaN fails both comparisons and is skipped here; checkValues is what refuses it.
        if (!(v < 0.0f || v > 1.0f))
            continue;
        // Values past the third are still clamped and counted, just not listed.
        if (count < kListed) {
            char text[64];
            std::snprintf(text, sizeof text, "%sparameter %zu held %g", where.c_str(), i,
                          double(v));
            list += (list.empty() ? "" : ", ") + std::string(text);
        }
        ++count;
        v = std::clamp(v, 0.0f, 1.0f);
    }
}

std::string clampReport(int count, const std::string& list) {
    if (count == 0)
        return "";
    // The 3 must stay equal to kListed in clampProgram. With five values out of range the text
    // starts with "5 values", lists three and ends in ", ...".
    return std::to_string(count) + (count == 1 ? " value" : " values") +
           " outside 0..1 clamped into it (" + list + (count > 3 ? ", ..." : "") + ")";
}

bool checkId(std::int32_t fileId, std::int32_t pluginId, std::string& error) {
    if (fileId == pluginId)
        return true;
    error = "made for another plug-in (ID '" + fourCharText(fileId) + "', this one is '" +
            fourCharText(pluginId) + "')";
    return false;
}

} // namespace

// Gives the four bytes of an ID from the top down, with unprintable ones in hexadecimal so that
// they cannot garble a message: 0x41420001 reads AB\x00\x01.
std::string fourCharText(std::int32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(std::uint32_t(id) >> shift);
        if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        }
    }
    return text;
}

std::vector<std::uint8_t> encodeProgram(const ProgramFile& file) {
    std::vector<std::uint8_t> out;
    out.reserve(programBytes(file.program.values.size()));
    appendProgram(out, file.pluginId, file.pluginVersion, file.program);
    return out;
}

std::vector<std::uint8_t> encodeBank(const BankFile& file) {
    // The total is needed up front because the header, written first, carries it.
    std::size_t total = kBankHeaderBytes;
    for (const PresetProgram& program : file.programs)
        total += programBytes(program.values.size());
    std::vector<std::uint8_t> out;
    out.reserve(total);
    put32(out, kChunkMagic);
    put32(out, std::uint32_t(total - 8));
    put32(out, kBankMagic);
    put32(out, 2); // format version: carries the current program
    put32(out, std::uint32_t(file.pluginId));
    put32(out, std::uint32_t(file.pluginVersion));
    put32(out, std::uint32_t(file.programs.size()));
    // A negative currentProgram, which decodeBank uses for "none", is stored as 0.
    put32(out, std::uint32_t(file.currentProgram < 0 ? 0 : file.currentProgram));
    // The current program took the first 4 of the kBankFutureBytes, so 124 zeros follow.
    out.insert(out.end(), kBankFutureBytes - 4, 0);
    // Each record repeats the bank's ID; decodeBank refuses a bank whose programs carry a
    // different one.
    for (const PresetProgram& program : file.programs)
        appendProgram(out, file.pluginId, file.pluginVersion, program);
    return out;
}

bool decodeProgram(const std::uint8_t* data, std::size_t size, ProgramFile& file,
                   std::string& error) {
    // Catches a bank early to point at the right option. Twelve bytes are the least that hold both
    // magics.
    if (size >= 12 && get32(data) == kChunkMagic && get32(data + 8) == kBankMagic) {
        error = "is a bank ('FxBk'), not a program; use --load-fxb";
        return false;
    }
    return decodeProgramRecord(data, size, file, error);
}

bool decodeBank(const std::uint8_t* data, std::size_t size, BankFile& file, std::string& error) {
    if (size < 12 || get32(data) != kChunkMagic) {
        error = "not a VST preset (no 'CcnK' magic)";
        return false;
    }
    const std::uint32_t magic = get32(data + 8);
    // The kind is settled before the length is checked, so a program shorter than a bank header
    // still gets the helpful message.
    if (magic == kProgramMagic) {
        error = "is a program ('FxCk'), not a bank; use --load-fxp";
        return false;
    }
    if (magic == kBankChunkMagic) {
        error = "holds an opaque chunk ('FBCh'); only parameter-list banks ('FxBk') are read";
        return false;
    }
    if (magic != kBankMagic) {
        error = "not a bank ('" + magicText(magic) + "' where 'FxBk' belongs)";
        return false;
    }
    if (size < kBankHeaderBytes) {
        error = "too short for a bank (" + std::to_string(size) + " bytes, a header alone is " +
                std::to_string(kBankHeaderBytes) + ")";
        return false;
    }
    const std::uint32_t byteSize = get32(data + 4);
    if (std::size_t(byteSize) + 8 != size) {
        error = "wrong size: the bank says " + std::to_string(std::size_t(byteSize) + 8) +
                " bytes, " + std::to_string(size) + " are there";
        return false;
    }
    const std::uint32_t version = get32(data + 12);
    const std::uint32_t numPrograms = get32(data + 24);
    // From here on the caller's file is being filled, so after a later failure it holds part of
    // the bank and is not to be used.
    file.pluginId = std::int32_t(get32(data + 16));
    file.pluginVersion = std::int32_t(get32(data + 20));
    file.currentProgram = version >= 2 ? std::int32_t(get32(data + 28)) : -1;
    // A current program outside the bank is treated as unknown rather than as an error. The
    // negative case is tested first, as the unsigned cast would turn it into a large number.
    if (file.currentProgram < 0 || std::uint32_t(file.currentProgram) >= numPrograms)
        file.currentProgram = -1;
    // No space is reserved for numPrograms, as the count is only borne out once the records have
    // been decoded.
    file.programs.clear();
    std::size_t pos = kBankHeaderBytes;
    for (std::uint32_t i = 0; i < numPrograms; ++i) {
        // pos never passes size, because each record is checked against the remaining bytes before
        // pos moves, so this subtraction cannot wrap. The 8 bytes are the record's magic and size
        // field.
        if (size - pos < 8) {
            error = "wrong size: the bank announces " + std::to_string(numPrograms) +
                    " programs, the data ends in program " + std::to_string(i);
            return false;
        }
        // Each record gives its own length, so programs may differ in parameter count here: a size
        // field of 100 puts the next record 108 bytes on. checkBankFits later demands equal
        // counts.
        const std::size_t recordSize = std::size_t(get32(data + pos + 4)) + 8;
        if (recordSize > size - pos) {
            error = "wrong size: program " + std::to_string(i) + " runs past the end of the bank";
            return false;
        }
        ProgramFile record;
        std::string what;
        if (!decodeProgramRecord(data + pos, recordSize, record, what)) {
            error = "program " + std::to_string(i) + ": " + what;
            return false;
        }
        if (record.pluginId != file.pluginId) {
            error = "program " + std::to_string(i) + " carries another plug-in ID ('" +
                    fourCharText(record.pluginId) + "') than its bank";
            return false;
        }
        file.programs.push_back(std::move(record.program));
        pos += recordSize;
    }
    // The records must fill the bank exactly; trailing bytes are refused.
    if (pos != size) {
        error = "wrong size: " + std::to_string(size - pos) + " bytes after the last program";
        return false;
    }
    return true;
}

bool checkProgramFits(const ProgramFile& file, std::int32_t pluginId, std::int32_t numParams,
                      std::string& error) {
    // The ID is compared first, since a count mismatch would be a misleading answer for another
    // plug-in's file.
    if (!checkId(file.pluginId, pluginId, error))
        return false;
    if (file.program.values.size() != std::size_t(numParams)) {
        error = "holds " + std::to_string(file.program.values.size()) +
                " parameters, the plug-in has " + std::to_string(numParams);
        return false;
    }
    return checkValues(file.program, error);
}

bool checkBankFits(const BankFile& file, std::int32_t pluginId, std::int32_t numParams,
                   std::int32_t numPrograms, std::string& error) {
    if (!checkId(file.pluginId, pluginId, error))
        return false;
    // The program count must match exactly; a smaller bank is refused rather than loaded in part.
    if (file.programs.size() != std::size_t(numPrograms)) {
        error = "holds " + std::to_string(file.programs.size()) + " programs, the plug-in has " +
                std::to_string(numPrograms);
        return false;
    }
    for (std::size_t i = 0; i < file.programs.size(); ++i) {
        std::string what;
        if (file.programs[i].values.size() != std::size_t(numParams)) {
            error = "program " + std::to_string(i) + " holds " +
                    std::to_string(file.programs[i].values.size()) +
                    " parameters, the plug-in has " + std::to_string(numParams);
            return false;
        }
        if (!checkValues(file.programs[i], what)) {
            error = "program " + std::to_string(i) + ": " + what;
            return false;
        }
    }
    return true;
}

// Changes the program in place and returns an empty text when nothing was out of range.
std::string clampValues(ProgramFile& file) {
    int count = 0;
    std::string list;
    clampProgram(file.program, "", count, list);
    return clampReport(count, list);
}

std::string clampValues(BankFile& file) {
    // Count and list run across all programs, so a bank's report names its first three values
    // overall, each with its program number.
    int count = 0;
    std::string list;
    for (std::size_t p = 0; p < file.programs.size(); ++p)
        clampProgram(file.programs[p], "program " + std::to_string(p) + " ", count, list);
    return clampReport(count, list);
}

} // namespace render
