/*
 * Fills program records and reads names and values out of the factory bank table. A fresh record
 * starts from the defaults below, while the factory functions overwrite a record's name and values
 * from kFactoryBank. Names go through storeProgramName, which keeps the fixed-size field
 * terminated. kProgramApplyOrder is data only: the code that applies a program walks it, whereas
 * the loops here run in plain index order.
 */
#include "params/programs.h"

#include "params/factory_bank.h"

#include <cstring>

namespace talvo {

namespace {

// A fresh record, in the factory bank's groups (factory_bank.cpp); kLfo1Mode and kLfo1Waveform
// included: 0.
// clang-format off
constexpr float kDefaultValues[kNumParameters] = {
    /* osc 1       */ 0, 0.5f, 0.5f, 0.5f, 0.5f, 1,
    /* osc 2       */ 0, 0.5f, 0.5f, 0.5f, 0.5f, 0,
    /* osc 3       */ 0, 0.5f, 0.5f, 0.5f, 0.5f, 0,
    /* lfo 1       */ 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* filter      */ 0, 0, 0, 0.5f, 0.1f, 0.3f,
    /* filter env  */ 0, 0.6f, 0, 0.6f,
    /* amp env     */ 0, 0.6f, 1, 0.6f,
    /* lfo 2       */ 0, 0, 0, 0,
    /* voice       */ 0.67f, 0, 0, 0, 0,
    /* controllers */ 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0,
};
// clang-format on

} // namespace

SynthProgram::SynthProgram() : name{} {
    for (std::int32_t index = 0; index < kNumParameters; ++index)
        values[index] = kDefaultValues[index];
    storeProgramName(*this, "Default");
}

// clang-format off
const std::int32_t kProgramApplyOrder[kNumParameters] = {
    kOsc1Waveform, kOsc1Pulsewidth, kOsc1Transpose, kOsc1FineTune, kOsc1Level, kOsc1OnOff,
    kOsc2Waveform, kOsc2Pulsewidth, kOsc2Transpose, kOsc2FineTune, kOsc2Level, kOsc2OnOff,
    kOsc3Waveform, kOsc3Pulsewidth, kOsc3Transpose, kOsc3FineTune, kOsc3Level, kOsc3OnOff,
    kPortamentoOnOff, kPortamentoSpeed,
    kLfo1Mode, kLfo1Waveform, kLfo1Speed,
    kOsc1LfoPwm, kOsc2LfoPwm, kOsc3LfoPwm, kOsc1LfoMod, kOsc2LfoMod, kOsc3LfoMod,
    kNoiseLevel, kNoiseOnOff,
    kDcfType, kCutoffFrequency, kQ, kDcfNorm, kDcfEnvDepth,
    kDcfAttack, kDcfSustain, kDcfDecay, kDcfRelease,
    kAttack, kSustain, kDecay, kRelease,
    kLfo2Mode, kLfo2Waveform, kLfo2Speed, kDcfLfoDepth,
    kVolume, kTriggerMode,
    kOsc1PitchBendRange, kOsc2PitchBendRange, kOsc3PitchBendRange, kPitchBendCutoff,
    kOsc1ModWheel, kOsc2ModWheel, kOsc3ModWheel, kModWheelCutoff,
    kVelocityCurve, kVelocityCutoff, kVersionPlaceholder,
};
// clang-format on

void storeProgramName(SynthProgram& program, const char* name) {
    // Stops at 23 characters, so at least one byte is left for the terminator: a 30-character name
    // gives length 23, and the memset below clears the last byte.
    std::size_t length = 0;
    if (name)
        while (length < kProgramNameCapacity - 1 && name[length])
            ++length;
    // With a null name length is 0, and memcpy must not be given a null source even for zero
    // bytes.
    if (length)
        std::memcpy(program.name, name, length);
    // Clears the whole tail, not just one byte, so nothing of a longer earlier name stays in the
    // record: "Default" is followed by 17 zeros.
    std::memset(program.name + length, 0, kProgramNameCapacity - length);
}

void fillFactoryBank(SynthProgram* bank) {
    if (!bank)
        return;
    for (std::int32_t program = 0; program < kNumPrograms; ++program)
        fillFactoryProgram(bank[program], program);
}

// The number indexes kFactoryBank unchecked, so the caller must have it in 0..63 already.
void fillFactoryProgram(SynthProgram& record, std::int32_t program) {
    storeProgramName(record, kFactoryBank[program].name);
    for (std::int32_t index = 0; index < kNumParameters; ++index)
        record.values[index] = kFactoryBank[program].values[index];
}

const char* factoryProgramName(std::int32_t program) {
    return kFactoryBank[program].name;
}

// Index order is enough here, because deriveCurrentValue reaches no module that could depend on
// kProgramApplyOrder.
void presetCurrentValues(const SynthProgram& program, ParameterState& state) {
    for (std::int32_t index = 0; index < kNumParameters; ++index)
        deriveCurrentValue(index, program.values[index], state);
}

} // namespace talvo
