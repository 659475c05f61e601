/*
 * Gathers each stage's input pointers and settings into plain arrays and hands them to the shared
 * per-frame loops, in their AVX2 or baseline build. The setters store weights, levels and volume
 * as finite numbers and switches as 0 or 1, so the processing methods use them unchecked. Each
 * processing method copies its settings before its loop starts, so a change stored during a block
 * takes effect at the next one. Nothing but the settings is kept between blocks. Gain is the
 * exception in having its own loop here, the same on both paths.
 */
#include "engine/mixing.h"

#include "engine/kernel_path.h"
#include "engine/mixing_loops.h"

#include <cmath>

namespace talvo {

namespace {

// The AVX2 build of the loops where the path in use is AVX2, read once per block; null for the
// baseline, whose loops are called (and inlined) directly.
const MixingLoops* avx2Loops() {
#if defined(TALVO_AVX2_MIXING)
    // The table pointer is tested as well as the path, because callers take any non-null result as
    // loops they may call.
    return kAvx2MixingLoops && kernelPath() == KernelPath::avx2 ? kAvx2MixingLoops : nullptr;
#else
    return nullptr;
#endif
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
    // This order is the loops' own, not that of the Input enum: velocity, wheel, bend, envelope,
    // LFO. The weights below must follow it index for index, or a signal is scaled by another's
    // weight.
    const float* const signals[] = {inputs[Input::velocity], inputs[Input::modWheel],
                                    inputs[Input::pitchBend], inputs[Input::filterEnvelope],
                                    inputs[Input::lfo]};
    const double weights[] = {velocityWeight_, wheelWeight_, bendWeight_, envelopeWeight_,
                              lfoWeight_};
    float* out = outputs[Output::cutoffModulation];
    if (const MixingLoops* avx2 = avx2Loops())
        avx2->cutoff(signals, weights, out, frames);
    else
        mixing::cutoffLoop(signals, weights, out, frames);
}

void Mixer::setValue(Setting setting, float value) {
    // setValue finds its array slot by arithmetic on the setting's number, so the first switch
    // must come right after the last level. With four sources, osc3On is 6 and lands in on_[6 -
    // 4], the third switch. A NaN switch value fails the comparison with 0.5 and turns the source
    // off.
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
    // Pointers are collected for sources that are off too; the flag at the same index tells the
    // loop to leave that buffer unread.
    const float* const sources[kSources] = {inputs[Input::osc1], inputs[Input::osc2],
                                            inputs[Input::osc3], inputs[Input::noise]};
    bool on[kSources];
    double levels[kSources];
    // The settings are loaded one by one, so two changed together from another thread can take
    // effect a block apart.
    for (int n = 0; n < kSources; ++n) {
        on[n] = on_[n] != 0;
        levels[n] = level_[n];
    }
    float* out = outputs[Output::mix];
    if (const MixingLoops* avx2 = avx2Loops())
        avx2->mix(sources, on, levels, out, frames);
    else
        mixing::mixLoop(sources, on, levels, out, frames);
}

void OutputStage::setValue(Setting setting, float value) {
    if (setting == Setting::volume)
        volume_ = finiteOrZero(value);
}

namespace {

// The output stage through the loops of the path in use, its inputs in the loops' order.
template <bool Adding>
void renderOutput(const PortList& inputs, const PortList& outputs, std::int32_t frames,
                  double volume) {
    const float* const signals[] = {inputs[OutputStage::Input::filtered],
                                    inputs[OutputStage::Input::ampEnvelope],
                                    inputs[OutputStage::Input::velocityGain]};
    float* first = outputs[OutputStage::Output::first];
    float* second = outputs[OutputStage::Output::second];
    // Adding is a template argument for the baseline loop, but picks between two function pointers
    // in the AVX2 table.
    if (const MixingLoops* avx2 = avx2Loops())
        (Adding ? avx2->outputAdding : avx2->output)(signals, first, second, frames, volume);
    else
        mixing::outputLoop<Adding>(signals, first, second, frames, volume);
}

} // namespace

void OutputStage::processBlock(const PortList& inputs, const PortList& outputs,
                               std::int32_t frames) {
    // With no frames the host's arrays are left as they were, not cleared.
    if (frames > 0)
        renderOutput<false>(inputs, outputs, frames, volume_);
}

void OutputStage::processBlockAdding(const PortList& inputs, const PortList& outputs,
                                     std::int32_t frames) {
    if (frames > 0)
        renderOutput<true>(inputs, outputs, frames, volume_);
}

} // namespace talvo
