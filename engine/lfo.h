// Low-frequency oscillator, white noise, and the random generator they share.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Multiplicative congruential generator: multiplier 16807 on a 32-bit state that wraps.
inline constexpr std::int32_t kRandomSeed = 4711;
inline constexpr std::uint32_t kRandomMultiplier = 16807u;
// About 2^-32: turns the signed state into a number between about -0.5 and +0.5.
inline constexpr double kRandomScale = 2.328306437e-10;

// The next state: the product taken modulo 2^32 in unsigned arithmetic and read back as a
// two's-complement int32 (signed overflow would be undefined).
constexpr std::int32_t nextSeed(std::int32_t seed) {
    const std::uint32_t product = static_cast<std::uint32_t>(seed) * kRandomMultiplier;
    return product <= 0x7fffffffu ? static_cast<std::int32_t>(product)
                                  : -static_cast<std::int32_t>(~product) - 1;
}

// Advances the seed and answers the new random number.
inline double drawRandom(std::int32_t& seed) {
    seed = nextSeed(seed);
    return static_cast<double>(seed) * kRandomScale;
}

// Sine (evaluated every 16 frames and interpolated), saw, triangle, square and sample-and-hold.
class Lfo {
public:
    enum class Setting : std::int32_t {
        waveform,    // 0..4, as Waveform numbers them
        retrigger,   // exactly 1.0: restart on new notes
        speed,       // Hz
        triggerMode, // above 0.5: a note over a held one restarts too
    };
    enum class Input : std::int32_t {
        gate,
        count,
    };
    enum class Output : std::int32_t {
        value, // sine, triangle and random about +-0.5, saw and square +-1
        count,
    };

    enum Waveform : std::int32_t {
        sine = 0,
        saw = 1,
        triangle = 2,
        square = 3,
        random = 4,
    };

    Lfo() = default;
    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    // Restarts the phases; the random generator runs on.
    void setupSampleRate(float rate);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    float ramp() const { return ramp_; }
    float rampIncrement() const { return rampIncrement_; }
    float stepCount() const { return stepCount_; }
    float period() const { return period_; }
    float radiansPerStep() const { return radiansPerStep_; }
    std::int32_t waveform() const { return waveform_; }
    std::int32_t seed() const { return seed_; }
    float randomValue() const { return randomValue_; }

private:
    float controlRate_ = 44100.0f; // sine evaluations per second: sample rate / 16
    float inverseControlRate_ = 0.0f;
    float speed_ = 0.0f;         // Hz
    float cyclesPerStep_ = 0.0f; // sine cycles per control step
    float radiansPerStep_ = 0.0f;
    float previousGate_ = 0.0f;
    float triggerMode_ = 0.0f;
    float rampIncrement_ = 0.0f;    // per frame: 2 x speed / sample rate
    float ramp_ = -1.0f;            // -1..1, phase of the saw, triangle, square and random waves
    float stepCount_ = 0.0f;        // the sine's phase in control steps
    float period_ = 0.0f;           // control steps per sine cycle
    float controlInterval_ = 16.0f; // frames between sine evaluations
    float slope_ = 0.0f;            // target - previous value
    float target_ = 0.0f;           // sine value at the latest evaluation
    float previousValue_ = 0.0f;    // sine value at the evaluation before
    float inverseControlInterval_ = 0.0625f;
    float countdown_ = 0.0f; // frames left until the next sine evaluation
    float waveformValue_ = 0.0f;
    float retrigger_ = 0.0f;
    std::int32_t waveform_ = sine;
    std::int32_t seed_ = kRandomSeed;
    float randomValue_ = 0.0f; // the current step of the random wave

    void updateRates();
    template <Waveform Wave> void processWave(const float* gate, float* out, std::int32_t frames);
};

// White noise of about +-0.25. No inputs and no settings.
class Noise {
public:
    enum class Output : std::int32_t {
        noise,
        count,
    };

    Noise() = default;
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    std::int32_t seed() const { return seed_; }

private:
    std::int32_t seed_ = kRandomSeed;
};

} // namespace talvo
