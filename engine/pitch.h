// The pitch path in cents: portamento, then vibrato and pitch bend per oscillator.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Portamento linear in cents, one step every 100 frames whatever the sample rate; a note from
// silence jumps. Port in 0: notePitch, in 1: gate; port out 0: glidedPitch.
class Glide {
public:
    // Frames between two glide steps.
    static constexpr std::int32_t kStepInterval = 100;

    Glide() = default;
    // 0 on (below 0.5 = off), 1 speed 0..1, 2 trigger mode (kept, not used by the glide).
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    float currentPitch() const { return currentPitch_; }
    float step() const { return step_; }
    std::int32_t frameCounter() const { return frameCounter_; }

private:
    float on_ = 1.0f;
    float triggerMode_ = 0.0f;
    float currentPitch_ = 5200.0f; // cents; note 52 before the first note
    float targetPitch_ = 5200.0f;  // cents
    float step_ = 1.0f;            // cents per step
    float previousGate_ = 0.0f;
    std::int32_t frameCounter_ = 0; // frames since the last step; runs across blocks and notes
};

// Glided pitch plus vibrato (LFO 1, deepened by the wheel) and pitch bend, in cents.
// Ports in 0: glidedPitch, 1: lfo1Out, 2: pitchBend, 3: modWheel; port out 0: the oscillator's
// pitch.
class PitchMixer {
public:
    PitchMixer() = default;
    // 0 LFO depth, 1 bend range, 2 wheel depth, all in cents per unit of their signal.
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    float lfoDepth() const { return lfoDepth_; }
    float bendRange() const { return bendRange_; }
    float wheelDepth() const { return wheelDepth_; }

private:
    float lfoDepth_ = 0.0f;
    float bendRange_ = 0.0f;
    float wheelDepth_ = 0.0f;
};

} // namespace talvo
