// A stand-in for the engine that records every setValue the catalogue sends.
#pragma once

#include "engine/module_id.h"

#include <type_traits>
#include <vector>

namespace talvo::test {

struct ModuleCall {
    ModuleId module;
    int index;
    float value;

    ModuleCall(ModuleId to, int number, float sent) : module(to), index(number), value(sent) {}
    // Lets callers pass a setting's enumerator without a cast. Plain ints stay with the
    // constructor above, and both forms store the same index, so they compare equal.
    template <class Setting, std::enable_if_t<std::is_enum_v<Setting>, int> = 0>
    ModuleCall(ModuleId to, Setting setting, float sent)
        : ModuleCall(to, static_cast<int>(setting), sent) {}

    // Floats are compared exactly, so an expected value must be calculated just as the sent one
    // was.
    bool operator==(const ModuleCall& o) const {
        return module == o.module && index == o.index && value == o.value;
    }
};

class RecordingEngine final : public ModuleSettings {
public:
    void setModuleValue(ModuleId module, std::int32_t index, float value) override {
        calls.push_back({module, index, value});
    }
    // In the order sent, and never cleared here.
    std::vector<ModuleCall> calls;
};

} // namespace talvo::test
