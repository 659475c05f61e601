// Names of the engine's module instances, as the parameter catalogue addresses them.
#pragma once

#include <cstdint>

namespace talvo {

enum class ModuleId : std::int32_t {
    osc1,
    osc2,
    osc3,
    filter,
    ampEnvelope,
    filterEnvelope,
    lfo1,
    lfo2,
    glide,
    pitchMixer1,
    pitchMixer2,
    pitchMixer3,
    gain1,
    gain2,
    gain3,
    mixer,
    cutoffMixer,
    outputStage,
};

// Whatever holds the module instances: settings reach a module only through its setValue.
class ModuleSettings {
public:
    virtual void setModuleValue(ModuleId module, std::int32_t index, float value) = 0;

protected:
    ~ModuleSettings() = default;
};

} // namespace talvo
