// The pitch path in cents: portamento, then vibrato and pitch bend per oscillator.
#pragma once

#include "engine/relaxed.h"
#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Portamento linear in cents, one step every 100 frames whatever the sample rate; a note from
// silence jumps.
class Glide {
public:
    // Frames between two glide steps.
    static constexpr std::int32_t kStepInterval = 100;

    enum class Setting : std::int32_t {
        on,          // below 0.5 off
        speed,       // 0..1
        triggerMode, // kept, not used by the glide
    };
    enum class Input : std::int32_t {
        notePitch, // cents
        gate,
        count,
    };
    enum class Output : std::int32_t {
        pitch, // cents
        count,
    };

    Glide() = default;
    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    float currentPitch() const { return currentPitch_; }
    float step() const { return step_; }
    std::int32_t frameCounter() const { return frameCounter_; }

private:
    // Settings: stored by setValue on any thread, read once per block by the render pass.
    Relaxed<float> on_ = 1.0f;
    Relaxed<float> triggerMode_ = 0.0f;
    Relaxed<float> step_ = 1.0f;   // cents per step
    float currentPitch_ = 5200.0f; // cents; note 52 before the first note
    float targetPitch_ = 5200.0f;  // cents
    float previousGate_ = 0.0f;
    std::int32_t frameCounter_ = 0; // frames since the last step; runs across blocks and notes
};

// Glided pitch plus vibrato (LFO 1, deepened by the wheel) and pitch bend, in cents.
class PitchMixer {
public:
    // All in cents per unit of their signal.
    enum class Setting : std::int32_t {
        lfoDepth,
        bendRange,
        wheelDepth,
    };
    enum class Input : std::int32_t {
        glidedPitch,
        lfo,
        pitchBend,
        modWheel,
        count,
    };
    enum class Output : std::int32_t {
        pitch, // the oscillator's
        count,
    };

    PitchMixer() = default;
    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    float lfoDepth() const { return lfoDepth_; }
    float bendRange() const { return bendRange_; }
    float wheelDepth() const { return wheelDepth_; }

private:
    Relaxed<float> lfoDepth_ = 0.0f;
    Relaxed<float> bendRange_ = 0.0f;
    Relaxed<float> wheelDepth_ = 0.0f;
};

} // namespace talvo
