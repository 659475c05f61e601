// Band-limited saw and pulse from a closed-form impulse train and a leaky integrator.
#pragma once

#include "engine/signal.h"

#include <cstdint>
#include <limits>

namespace talvo {

// Hz of every whole cent above 8.175 Hz (MIDI note 0), from 0 to 16383 cents. It depends on
// nothing, not even the sample rate: one table serves every oscillator of the process.
struct CentFrequencies {
    static constexpr std::int32_t kSize = 16384;
    using Key = int; // a single table
    Key key = 0;
    float hz[kSize];
    void fill();
};

// cos and sin of an angle x and of M x, M being an oscillator's kernel order.
struct KernelRotation {
    double c = 1.0, s = 0.0;
    double mc = 1.0, ms = 0.0;
};

// Ports: input 0 = pitch in cents, input 1 = pulse-width offset; output 0 = audio.
//
// Per frame the oscillator evaluates h equal cosine harmonics of the phase in closed form,
// cos(M a) / cos(a) with M = 2h + 1, and integrates that impulse train (one train for the saw,
// two of opposite sign for the pulse). The frequency, increment and harmonic count come from a
// 16384-entry cents table and are recomputed only when the whole-cent index changes.
class Oscillator {
public:
    static constexpr std::int32_t kTableSize = CentFrequencies::kSize;

    // Takes the process's frequency table (built by the first oscillator): not for the audio
    // thread.
    Oscillator() noexcept;
    ~Oscillator();
    Oscillator(const Oscillator&) = delete;
    Oscillator& operator=(const Oscillator&) = delete;

    // 0 waveform (0.0 saw, 1.0 pulse), 1 transpose (semitones), 2 fine tune (cents),
    // 3 pulse width (0..1); other indices are ignored.
    void setValue(std::int32_t index, float value);
    void setupSampleRate(float rate);
    bool ready() const { return ready_ != 0; }
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

    // Read-only views for tests and tools.
    float tableEntry(std::int32_t index) const { return frequencies_->hz[index]; }
    float phase() const { return phase_; }
    float period() const { return period_; }
    float phaseIncrement() const { return phaseIncrement_; }
    // 0 while the pitch lies above 0.48 times the sample rate (no harmonic fits: silence).
    float harmonicCount() const { return harmonicCount_; }
    float kernelOrder() const { return kernelOrder_; }
    float impulseScale() const { return impulseScale_; }
    float sawIntegrator() const { return sawIntegrator_; }
    float pulseIntegrator() const { return pulseIntegrator_; }
    std::int32_t waveform() const { return waveform_; }
    float cachedIndex() const { return cachedIndex_; }

    struct Render; // the state of one block's rendering (oscillator.cpp)

private:
    void recomputeCoefficients(std::int32_t index);

    std::uint8_t ready_ = 1;
    float sampleRate_ = 44100.0f; // Hz
    float inverseSampleRate_ = 1.0f / 44100.0f;
    float pulseWidth_ = 0.5f; // 0..1 of the cycle, before modulation
    float transpose_ = 0.0f;  // cents
    float fineTune_ = 0.0f;   // cents
    float waveformValue_ = 0.0f;
    const CentFrequencies* frequencies_ = nullptr; // shared, read-only
    float phase_ = 0.0f;                           // radians, 0..2pi
    float period_ = 0.0f;                          // frames per cycle
    float phaseIncrement_ = 0.0f;                  // radians per frame
    float harmonicCount_ = 0.0f;                   // h, odd
    float kernelOrder_ = 0.0f;                     // M = 2h + 1
    float impulseScale_ = 0.0f;                    // 0.5 / h
    float sawOutput_ = 0.0f;
    float sawIntegrator_ = 0.0f;
    float pulseOutput_ = 0.0f;
    float pulseIntegrator_ = 0.0f;
    std::int32_t waveform_ = 1; // 0 saw, 1 pulse
    float cachedIndex_ = 0.0f;  // table index the coefficients belong to
    bool coefficientsStale_ = true;

    // Evaluation state of the cosine ratio, derived from the fields above. With t = phase / 2
    // and a = t + w: cos(a) = cos t cos w - sin t sin w, and likewise for M a, so per frame the
    // ratio costs a few products and one division, while t and M t follow the phase by
    // rotation. Rebuilt from the phase and w every 512 frames, at a coefficient change and at a
    // change of waveform.
    bool rotationStale_ = true;
    KernelRotation angleRotation_; // x = phase / 2 (+ pi/20 for the saw), carried between blocks
    KernelRotation widthRotation_; // x = w
    double widthAngle_ = std::numeric_limits<double>::quiet_NaN(); // NaN: not evaluated
    double widthSum_ = 0.0;           // pulse width + offset that gave widthAngle_
    std::int32_t angleWaveform_ = -1; // the waveform angleRotation_ belongs to; -1 none yet
    std::int32_t framesSinceResync_ = 0;
    KernelRotation incrementRotation_; // x = half the phase increment
    KernelRotation stepRotation_;      // x = half the phase step last taken
    double stepPhase_ = 0.0;           // that step, radians
};

} // namespace talvo
