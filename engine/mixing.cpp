#include "engine/mixing.h"

#include <algorithm>
#include <cmath>

namespace talvo {

namespace {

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
    const float* envelope = inputs[Input::filterEnvelope];
    const float* lfo = inputs[Input::lfo];
    const float* velocity = inputs[Input::velocity];
    const float* wheel = inputs[Input::modWheel];
    const float* bend = inputs[Input::pitchBend];
    float* out = outputs[Output::cutoffModulation];
    const double lfoWeight = lfoWeight_;
    const double envelopeWeight = envelopeWeight_;
    const double wheelWeight = wheelWeight_;
    const double velocityWeight = velocityWeight_;
    const double bendWeight = bendWeight_;
    for (std::int32_t k = 0; k < frames; ++k)
        out[k] = static_cast<float>(velocity[k] * velocityWeight + wheelWeight * wheel[k] +
                                    bend[k] * bendWeight + envelopeWeight * envelope[k] +
                                    lfo[k] * lfoWeight);
}

void Mixer::setValue(Setting setting, float value) {
    static_assert(static_cast<int>(Setting::osc1On) == kSources, "the levels, then the switches");
    const auto index = static_cast<std::int32_t>(setting);
    if (index >= 0 && index < kSources)
        level_[index] = finiteOrZero(value);
    else if (index >= kSources && index < 2 * kSources)
        on_[index - kSources] = value > 0.5f ? 1 : 0;
}

// The switches and levels are read once per block. Each source is added in its turn to a sum
// that is rounded to float after every addition, as if the output buffer were zeroed and then
// accumulated source by source.
void Mixer::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0)
        return;
    const float* osc1 = inputs[Input::osc1];
    const float* osc2 = inputs[Input::osc2];
    const float* osc3 = inputs[Input::osc3];
    const float* noise = inputs[Input::noise];
    float* out = outputs[Output::mix];
    const bool osc1On = on_[0] != 0;
    const bool osc2On = on_[1] != 0;
    const bool osc3On = on_[2] != 0;
    const bool noiseOn = on_[3] != 0;
    const double osc1Level = level_[0];
    const double osc2Level = level_[1];
    const double osc3Level = level_[2];
    const double noiseLevel = level_[3];
    for (std::int32_t k = 0; k < frames; ++k) {
        float sum = 0.0f;
        if (osc1On)
            sum = static_cast<float>(sum + osc1[k] * osc1Level);
        if (osc2On)
            sum = static_cast<float>(sum + osc2[k] * osc2Level);
        if (osc3On)
            sum = static_cast<float>(sum + osc3[k] * osc3Level);
        if (noiseOn)
            sum = static_cast<float>(sum + noise[k] * noiseLevel);
        out[k] = sum;
    }
}

void OutputStage::setValue(Setting setting, float value) {
    if (setting == Setting::volume)
        volume_ = finiteOrZero(value);
}

namespace {

// The voice reaches about 16 without filter resonance (four sources at their top level of 2.0,
// times the top volume of 2.0); resonance at a high Q without "Dcf Norm" lifts that by up to
// several hundred times. Peaks beyond this ceiling (+36 dBFS) are cut, so that no host or effect
// after the synth is sent such runaway levels; every factory program stays below 3.6 and every
// voice below the ceiling is unchanged. A NaN passes as it is: std::max and std::min hand back
// their first argument when a comparison with it fails.
constexpr double kOutputCeiling = 64.0;

// One loop for both forms: the voice in double, rounded once into (or added into) each output.
// The replacing form cuts the rounded voice (the same result, and GCC vectorises only that).
template <bool Adding>
void renderOutput(const PortList& inputs, const PortList& outputs, std::int32_t frames,
                  double volume) {
    const float* filtered = inputs[OutputStage::Input::filtered];
    const float* envelope = inputs[OutputStage::Input::ampEnvelope];
    const float* velocityGain = inputs[OutputStage::Input::velocityGain];
    float* first = outputs[OutputStage::Output::first];
    float* second = outputs[OutputStage::Output::second];
    constexpr float ceiling = static_cast<float>(kOutputCeiling);
    for (std::int32_t k = 0; k < frames; ++k) {
        const double voice =
            static_cast<double>(envelope[k]) * filtered[k] * volume * velocityGain[k];
        if (Adding) {
            const double cut = std::min(std::max(voice, -kOutputCeiling), kOutputCeiling);
            first[k] = static_cast<float>(first[k] + cut);
            second[k] = static_cast<float>(second[k] + cut);
        } else {
            const float cut = std::min(std::max(static_cast<float>(voice), -ceiling), ceiling);
            first[k] = cut;
            second[k] = cut;
        }
    }
}

} // namespace

void OutputStage::processBlock(const PortList& inputs, const PortList& outputs,
                               std::int32_t frames) {
    if (frames > 0)
        renderOutput<false>(inputs, outputs, frames, volume_);
}

void OutputStage::processBlockAdding(const PortList& inputs, const PortList& outputs,
                                     std::int32_t frames) {
    if (frames > 0)
        renderOutput<true>(inputs, outputs, frames, volume_);
}

} // namespace talvo
