// Exponential ADSR generator driven by the gate.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Attack towards 1.0 that ends at 0.9, decay to the sustain level, release towards 0; each
// segment shrinks its distance tenfold per segment time.
class Envelope {
public:
    enum class Setting : std::int32_t {
        attackTime, // seconds
        decayTime,  // seconds
        sustainLevel,
        releaseTime, // seconds
        triggerMode, // above 0.5: a note over a held one fades the level and attacks again
    };
    enum class Input : std::int32_t {
        gate, // 0 none, 1 held, 2 first frame of a note
        count,
    };
    enum class Output : std::int32_t {
        level,
        count,
    };

    enum State : std::int32_t {
        attack = 0,
        decay = 1,
        sustain = 2,
        release = 3,
        retriggerFade = 4,
    };

    Envelope() = default;
    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    // The engine writes the rate and its inverse directly; this module has no set-up of its own.
    // Times set afterwards use the new rate.
    void setSampleRate(float rate, float inverseRate);
    // Silent, in the release: the next note attacks from 0.
    void reset();
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    float level() const { return level_; }
    State state() const { return static_cast<State>(state_); }
    float attackMultiplier() const { return attackMultiplier_; }
    float decayMultiplier() const { return decayMultiplier_; }
    float releaseMultiplier() const { return releaseMultiplier_; }
    float sustainLevel() const { return sustainLevel_; }

private:
    float sampleRate_ = 44100.0f;               // Hz
    float inverseSampleRate_ = 1.0f / 44100.0f; // seconds per frame
    float attackMultiplier_ = 0.0f;             // per frame, applied to the attack gap
    float decayMultiplier_ = 0.0f;              // per frame
    float sustainLevel_ = 0.0f;
    float releaseMultiplier_ = 0.0f; // per frame
    float triggerMode_ = 0.0f;
    float previousGate_ = 0.0f;
    std::int32_t state_ = release;
    float attackGap_ = 1.0f; // 1 - level during the attack
    float level_ = 0.0f;
    float offset_ = 1.0e-10f; // keeps the released level off denormals

    float multiplierFor(float seconds) const;
};

} // namespace talvo
