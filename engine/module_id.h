// Names of the engine's module instances, as the parameter catalogue addresses them, and the
// module type each one is.
#pragma once

#include "engine/envelope.h"
#include "engine/filter.h"
#include "engine/lfo.h"
#include "engine/mixing.h"
#include "engine/oscillator.h"
#include "engine/pitch.h"

#include <cstdint>
#include <type_traits>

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

// Whether `Setting` names the settings of the type `module` is an instance of.
template <class Setting> constexpr bool isSettingOf(ModuleId module) {
    switch (module) {
    case ModuleId::osc1:
    case ModuleId::osc2:
    case ModuleId::osc3:
        return std::is_same_v<Setting, Oscillator::Setting>;
    case ModuleId::filter:
        return std::is_same_v<Setting, Filter::Setting>;
    case ModuleId::ampEnvelope:
    case ModuleId::filterEnvelope:
        return std::is_same_v<Setting, Envelope::Setting>;
    case ModuleId::lfo1:
    case ModuleId::lfo2:
        return std::is_same_v<Setting, Lfo::Setting>;
    case ModuleId::glide:
        return std::is_same_v<Setting, Glide::Setting>;
    case ModuleId::pitchMixer1:
    case ModuleId::pitchMixer2:
    case ModuleId::pitchMixer3:
        return std::is_same_v<Setting, PitchMixer::Setting>;
    case ModuleId::gain1:
    case ModuleId::gain2:
    case ModuleId::gain3:
        return std::is_same_v<Setting, Gain::Setting>;
    case ModuleId::mixer:
        return std::is_same_v<Setting, Mixer::Setting>;
    case ModuleId::cutoffMixer:
        return std::is_same_v<Setting, CutoffMixer::Setting>;
    case ModuleId::outputStage:
        return std::is_same_v<Setting, OutputStage::Setting>;
    }
    return false;
}

// Whatever holds the module instances: settings reach a module only through its setValue.
// `index` is a value of the module type's Setting.
class ModuleSettings {
public:
    virtual void setModuleValue(ModuleId module, std::int32_t index, float value) = 0;

protected:
    ~ModuleSettings() = default;
};

} // namespace talvo
