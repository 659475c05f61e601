// The factory bank as compiled-in data: 64 names and their values.
#pragma once

#include "params/programs.h"

namespace talvo {

struct FactoryProgram {
    const char* name;
    float values[kNumParameters];
};

extern const FactoryProgram kFactoryBank[kNumPrograms];

} // namespace talvo
