// A stand-in for the engine that records every setValue the catalogue sends.
#pragma once

#include "engine/module_id.h"

#include <vector>

namespace talvo::test {

struct ModuleCall {
    ModuleId module;
    int index;
    float value;
    bool operator==(const ModuleCall& o) const {
        return module == o.module && index == o.index && value == o.value;
    }
};

class RecordingEngine final : public ModuleSettings {
public:
    void setModuleValue(ModuleId module, std::int32_t index, float value) override {
        calls.push_back({module, index, value});
    }
    std::vector<ModuleCall> calls;
};

} // namespace talvo::test
