// Program records and the factory bank.
#pragma once

#include "params/parameters.h"

#include <cstddef>
#include <cstdint>

namespace talvo {

constexpr std::int32_t kNumPrograms = 64;
constexpr std::size_t kProgramNameCapacity = 24; // 23 characters and the terminator

struct SynthProgram {
    // Normalised, in parameter index order. setParameter stores into the current program's
    // record on any thread; program changes and copies read it on another.
    Relaxed<float> values[kNumParameters];
    char name[kProgramNameCapacity];
    SynthProgram(); // the "Default" record
};

// The order in which applying a program sends its 61 values.
extern const std::int32_t kProgramApplyOrder[kNumParameters];

// Program numbers 0..63; negative numbers are refused like those of 64 and above.
inline bool validProgramNumber(std::int32_t program) {
    return program >= 0 && program < kNumPrograms;
}

// Stores a zero-terminated name: at most 23 characters are kept, and the field is always
// terminated. A null name stores the empty name.
void storeProgramName(SynthProgram& program, const char* name);

// Overwrites all 64 records with the factory bank (names and values). Touches nothing else.
void fillFactoryBank(SynthProgram* bank);
// Overwrites one record with the factory bank's program of that number (0..63).
void fillFactoryProgram(SynthProgram& record, std::int32_t program);
// The factory bank's name of a program (0..63), at most 23 characters.
const char* factoryProgramName(std::int32_t program);

// Fills the current values from a record as applying it would, without reaching any module:
// getParameter and the texts answer defined values before the first program is applied.
void presetCurrentValues(const SynthProgram& program, ParameterState& state);

} // namespace talvo
