#include "params/programs.h"

#include <cstring>

namespace talvo {

SynthProgram::SynthProgram() : values{} { std::strcpy(name, "Default"); }

const std::int32_t kProgramApplyOrder[kNumParameters] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 46, 47, 18,
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 49, 32, 33, 35, 34, 36, 37, 39,
    38, 40, 41, 42, 43, 44, 45, 48, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};

void fillFactoryBank(SynthProgram*) {}

} // namespace talvo
