#include "params/programs.h"

#include "params/factory_bank.h"

#include <cstring>

namespace talvo {

namespace {

// A fresh record, by parameter index (18 and 19 included: 0).
// clang-format off
constexpr float kDefaultValues[kNumParameters] = {
    0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 0.5f,
    0.5f, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0.5f, 0.1f, 0.3f, 0, 0.6f, 0, 0.6f, 0, 0.6f, 1,
    0.6f, 0, 0, 0, 0, 0.67f, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0.5f,
    0,
};
// clang-format on

} // namespace

SynthProgram::SynthProgram() : name{} {
    std::memcpy(values, kDefaultValues, sizeof values);
    storeProgramName(*this, "Default");
}

const std::int32_t kProgramApplyOrder[kNumParameters] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 46, 47, 18,
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 49, 32, 33, 35, 34, 36, 37, 39,
    38, 40, 41, 42, 43, 44, 45, 48, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

void storeProgramName(SynthProgram& program, const char* name) {
    std::size_t length = 0;
    if (name)
        while (length < kProgramNameCapacity - 1 && name[length])
            ++length;
    if (length)
        std::memcpy(program.name, name, length);
    std::memset(program.name + length, 0, kProgramNameCapacity - length);
}

void fillFactoryBank(SynthProgram* bank) {
    if (!bank)
        return;
    for (std::int32_t program = 0; program < kNumPrograms; ++program) {
        storeProgramName(bank[program], kFactoryBank[program].name);
        std::memcpy(bank[program].values, kFactoryBank[program].values,
                    sizeof bank[program].values);
    }
}

void presetCurrentValues(const SynthProgram& program, ParameterState& state) {
    for (std::int32_t index = 0; index < kNumParameters; ++index)
        deriveCurrentValue(index, program.values[index], state);
}

} // namespace talvo
