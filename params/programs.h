// Program records and the factory bank. Placeholder interface; the bank data is still to come.
#pragma once

#include "params/parameters.h"

#include <cstdint>

namespace talvo {

constexpr std::int32_t kNumPrograms = 64;
constexpr std::size_t kProgramNameCapacity = 24; // 23 characters and the terminator

struct SynthProgram {
    float values[kNumParameters];
    char name[kProgramNameCapacity];
    SynthProgram(); // the "Default" record
};

// The order in which applying a program sends its 61 values.
extern const std::int32_t kProgramApplyOrder[kNumParameters];

// Overwrites all 64 records with the factory bank (names and values).
void fillFactoryBank(SynthProgram* bank);

} // namespace talvo
