// Weighted sums and products of signals, per frame: pulse-width gain, cutoff modulation, the
// source mixer and the output stage.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// LFO 1 scaled into a pulse-width offset. Port in 0: lfo1Out; port out 0: pwm1..3.
class Gain {
public:
    Gain() = default;
    // The one setting, whatever the index.
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
    // Whether this gain and `other` write the same output from the same input: the same bits.
    bool sameAs(const Gain& other) const;
    float gain() const { return gain_; }

private:
    float gain_ = 0.0f;
};

// Five weighted modulation sources summed into a cutoff offset, in normalised cutoff units
// (1.0 spans the filter's whole range). Ports in 0: filterEnvOut, 1: lfo2Out, 2: velocity,
// 3: modWheel, 4: pitchBend; port out 0: cutoffMod.
class CutoffMixer {
public:
    CutoffMixer() = default;
    // 0 envelope, 1 LFO, 2 wheel, 3 velocity, 4 bend weight.
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

private:
    float lfoWeight_ = 0.0f;
    float envelopeWeight_ = 0.0f;
    float wheelWeight_ = 0.5f;
    float velocityWeight_ = 0.0f;
    float bendWeight_ = 0.0f;
};

// The three oscillators and the noise, each with a level and an on/off switch. A source that
// is off is not read: its buffer may hold a previous block. Ports in 0..2: osc1Out..osc3Out,
// 3: noiseOut; port out 0: mixOut.
class Mixer {
public:
    Mixer() = default;
    // 0..3 level of oscillator 1, 2, 3 and the noise; 4..7 their on/off (above 0.5 = on).
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

private:
    static constexpr int kSources = 4;
    float level_[kSources] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t on_[kSources] = {0, 0, 0, 0};
};

// The filtered voice times the amplitude envelope, the velocity gain and the volume, the same
// value to both host outputs. Ports in 0: filterOut, 1: ampEnvOut, 2: velocityGain; ports out
// 0 and 1: the host's two output arrays.
class OutputStage {
public:
    OutputStage() = default;
    // 0 volume (linear gain); other indices ignored.
    void setValue(std::int32_t index, float value);
    // Replacing form (processReplacing): writes over what the outputs hold.
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
    // Adding form (process): adds the voice into what the outputs hold.
    void processBlockAdding(const PortList& inputs, const PortList& outputs, std::int32_t frames);

private:
    float volume_ = 0.0f;
};

} // namespace talvo
