// The parameters by name. The values are the indices hosts, program records and the editor's
// control tags use; the catalogue (parameters.cpp) has one row per name, in this order.
#pragma once

#include <cstdint>

namespace talvo {

constexpr std::int32_t kNumParameters = 61;

enum ParamId : std::int32_t {
    kOsc1Waveform,
    kOsc1Pulsewidth,
    kOsc1Transpose,
    kOsc1FineTune,
    kOsc1Level,
    kOsc1OnOff,
    kOsc2Waveform,
    kOsc2Pulsewidth,
    kOsc2Transpose,
    kOsc2FineTune,
    kOsc2Level,
    kOsc2OnOff,
    kOsc3Waveform,
    kOsc3Pulsewidth,
    kOsc3Transpose,
    kOsc3FineTune,
    kOsc3Level,
    kOsc3OnOff,
    kLfo1Mode,
    kLfo1Waveform,
    kLfo1Speed,
    kOsc1LfoPwm,
    kOsc2LfoPwm,
    kOsc3LfoPwm,
    kOsc1LfoMod,
    kOsc2LfoMod,
    kOsc3LfoMod,
    kNoiseLevel,
    kNoiseOnOff,
    kDcfType,
    kCutoffFrequency,
    kQ,
    kDcfEnvDepth,
    kDcfAttack,
    kDcfDecay,
    kDcfSustain,
    kDcfRelease,
    kAttack,
    kDecay,
    kSustain,
    kRelease,
    kLfo2Mode,
    kLfo2Waveform,
    kLfo2Speed,
    kDcfLfoDepth,
    kVolume,
    kPortamentoOnOff,
    kPortamentoSpeed,
    kTriggerMode,
    kDcfNorm,
    kOsc1PitchBendRange,
    kOsc2PitchBendRange,
    kOsc3PitchBendRange,
    kPitchBendCutoff, // named "PtichBend Cuttof" to hosts
    kOsc1ModWheel,
    kOsc2ModWheel,
    kOsc3ModWheel,
    kModWheelCutoff,
    kVelocityCurve,
    kVelocityCutoff,
    kVersionPlaceholder, // holds no setting; answers the version number
};

static_assert(kVersionPlaceholder + 1 == kNumParameters, "one name per parameter");

} // namespace talvo
