#include "engine/pitch.h"

#include "engine/runs.h"

#include <cfloat>
#include <cmath>

namespace talvo {

namespace {

// A setting that could turn a pitch into NaN or infinity counts as 0.
float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

void Glide::setValue(Setting setting, float value) {
    switch (setting) {
    case Setting::on:
        on_ = value;
        break;
    case Setting::speed: {
        // 1 to 101 cents per step for speeds 0..1. NaN and negative speeds take the slowest
        // step: a step of NaN or below 1 cent would never reach the target.
        const double speed = value >= 0.0f ? static_cast<double>(value) : 0.0;
        const double step = std::floor(speed * 100.0) + 1.0;
        step_ = step < FLT_MAX ? static_cast<float>(step) : FLT_MAX;
        break;
    }
    case Setting::triggerMode:
        triggerMode_ = value;
        break;
    default:
        break;
    }
}

// The settings are read once per block; the jump, the counter and the steps run per frame.
void Glide::processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames) {
    if (frames <= 0)
        return;
    const float* notePitch = inputs[Input::notePitch];
    const float* gate = inputs[Input::gate];
    float* out = outputs[Output::pitch];

    const bool off = on_ < 0.5f;
    const double step = step_;

    float current = currentPitch_;
    float target = targetPitch_;
    float previousGate = previousGate_;
    std::int32_t counter = frameCounter_;

    // Frame by frame only where the note pitch or the gate changes; between changes the jump
    // cannot fire (the gate stays put) and the target stands, so the output holds until the
    // counter comes round to a step.
    std::int32_t k = 0;
    while (k < frames) {
        const float pitch = notePitch[k];
        const float g = gate[k];
        if (off || (previousGate < 0.5f && g > 0.5f))
            current = pitch;
        target = pitch;
        previousGate = g;
        const std::int32_t end = runEnd(notePitch, pitch, gate, g, k + 1, frames);
        while (k < end) {
            if (counter >= kStepInterval) {
                counter = 0;
                // Never past the target: the last step ends on it.
                if (target > current) {
                    current = static_cast<float>(current + step);
                    if (current > target)
                        current = target;
                }
                if (target < current) {
                    current = static_cast<float>(current - step);
                    if (current < target)
                        current = target;
                }
            }
            // Frames up to the next step (the first frame with counter >= the interval).
            const std::int32_t untilStep = counter < kStepInterval ? kStepInterval - counter : 1;
            const std::int32_t stretch = end - k < untilStep ? end - k : untilStep;
            for (std::int32_t j = 0; j < stretch; ++j)
                out[k + j] = current;
            counter += stretch;
            k += stretch;
        }
    }

    currentPitch_ = current;
    targetPitch_ = target;
    previousGate_ = previousGate;
    frameCounter_ = counter;
}

void PitchMixer::setValue(Setting setting, float value) {
    switch (setting) {
    case Setting::lfoDepth:
        lfoDepth_ = finiteOrZero(value);
        break;
    case Setting::bendRange:
        bendRange_ = finiteOrZero(value);
        break;
    case Setting::wheelDepth:
        wheelDepth_ = finiteOrZero(value);
        break;
    default:
        break;
    }
}

void PitchMixer::processBlock(const PortList& inputs, const PortList& outputs,
                              std::int32_t frames) {
    if (frames <= 0)
        return;
    const float* glidedPitch = inputs[Input::glidedPitch];
    const float* lfo = inputs[Input::lfo];
    const float* bend = inputs[Input::pitchBend];
    const float* wheel = inputs[Input::modWheel];
    float* out = outputs[Output::pitch];
    const double lfoDepth = lfoDepth_;
    const double bendRange = bendRange_;
    const double wheelDepth = wheelDepth_;
    // Without wheel depth the wheel's term is 0 x wheel + depth, the depth itself for every
    // wheel value the MIDI distribution writes (0..1): the loop then leaves it out.
    if (wheelDepth == 0.0) {
        for (std::int32_t k = 0; k < frames; ++k)
            out[k] = static_cast<float>(lfoDepth * lfo[k] + bendRange * bend[k] + glidedPitch[k]);
        return;
    }
    for (std::int32_t k = 0; k < frames; ++k)
        out[k] = static_cast<float>((wheelDepth * wheel[k] + lfoDepth) * lfo[k] +
                                    bendRange * bend[k] + glidedPitch[k]);
}

} // namespace talvo
