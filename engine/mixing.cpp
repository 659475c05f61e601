#include "engine/mixing.h"

#include "engine/kernel_path.h"
#include "engine/mixing_loops.h"

#include <array>
#include <cmath>

namespace talvo {

namespace {

constexpr MixingLoops kBaselineLoops = mixing::loopsOfThisBuild();

// The loops of the path in use, read once per block.
const MixingLoops& loops() {
    if (kAvx2MixingLoops && kernelPath() == KernelPath::avx2)
        return *kAvx2MixingLoops;
    return kBaselineLoops;
}

// Every setting here multiplies a signal; NaN or infinity would reach the filter or the host,
// so such a setting counts as 0.
float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

void Gain::setValue(Setting, float value) {
    gain_ = finiteOrZero(value);
}

void Gain::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0)
        return;
    const float* in = inputs[Input::lfo];
    float* out = outputs[Output::pulseWidthOffset];
    const float gain = gain_;
    for (std::int32_t k = 0; k < frames; ++k)
        out[k] = in[k] * gain;
}

void CutoffMixer::setValue(Setting setting, float value) {
    switch (setting) {
    case Setting::envelopeWeight:
        envelopeWeight_ = finiteOrZero(value);
        break;
    case Setting::lfoWeight:
        lfoWeight_ = finiteOrZero(value);
        break;
    case Setting::wheelWeight:
        wheelWeight_ = finiteOrZero(value);
        break;
    case Setting::velocityWeight:
        velocityWeight_ = finiteOrZero(value);
        break;
    case Setting::bendWeight:
        bendWeight_ = finiteOrZero(value);
        break;
    default:
        break;
    }
}

void CutoffMixer::processBlock(const PortList& inputs, const PortList& outputs,
                               std::int32_t frames) {
    if (frames <= 0)
        return;
    const float* const signals[] = {inputs[Input::velocity], inputs[Input::modWheel],
                                    inputs[Input::pitchBend], inputs[Input::filterEnvelope],
                                    inputs[Input::lfo]};
    const double weights[] = {velocityWeight_, wheelWeight_, bendWeight_, envelopeWeight_,
                              lfoWeight_};
    loops().cutoff(signals, weights, outputs[Output::cutoffModulation], frames);
}

void Mixer::setValue(Setting setting, float value) {
    static_assert(static_cast<int>(Setting::osc1On) == kSources, "the levels, then the switches");
    const auto index = static_cast<std::int32_t>(setting);
    if (index >= 0 && index < kSources)
        level_[index] = finiteOrZero(value);
    else if (index >= kSources && index < 2 * kSources)
        on_[index - kSources] = value > 0.5f ? 1 : 0;
}

// The switches and levels are read once per block.
void Mixer::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0)
        return;
    const float* const sources[kSources] = {inputs[Input::osc1], inputs[Input::osc2],
                                            inputs[Input::osc3], inputs[Input::noise]};
    bool on[kSources];
    double levels[kSources];
    for (int n = 0; n < kSources; ++n) {
        on[n] = on_[n] != 0;
        levels[n] = level_[n];
    }
    loops().mix(sources, on, levels, outputs[Output::mix], frames);
}

void OutputStage::setValue(Setting setting, float value) {
    if (setting == Setting::volume)
        volume_ = finiteOrZero(value);
}

namespace {

// The output stage's inputs in the loops' order.
std::array<const float*, 3> outputInputs(const PortList& inputs) {
    return {inputs[OutputStage::Input::filtered], inputs[OutputStage::Input::ampEnvelope],
            inputs[OutputStage::Input::velocityGain]};
}

} // namespace

void OutputStage::processBlock(const PortList& inputs, const PortList& outputs,
                               std::int32_t frames) {
    if (frames > 0)
        loops().output(outputInputs(inputs).data(), outputs[Output::first], outputs[Output::second],
                       frames, volume_);
}

void OutputStage::processBlockAdding(const PortList& inputs, const PortList& outputs,
                                     std::int32_t frames) {
    if (frames > 0)
        loops().outputAdding(outputInputs(inputs).data(), outputs[Output::first],
                             outputs[Output::second], frames, volume_);
}

} // namespace talvo
