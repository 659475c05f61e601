// Weighted sums and products of signals, per frame: pulse-width gain, cutoff modulation, the
// source mixer and the output stage.
#pragma once

#include "engine/relaxed.h"
#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// LFO 1 scaled into a pulse-width offset.
class Gain {
public:
    enum class Setting : std::int32_t {
        gain,
    };
    enum class Input : std::int32_t {
        lfo,
        count,
    };
    enum class Output : std::int32_t {
        pulseWidthOffset,
        count,
    };

    Gain() = default;
    // Any value sets the one setting.
    void setValue(Setting setting, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
    float gain() const { return gain_; }

private:
    // Settings: stored by setValue on any thread, read once per block by the render pass.
    Relaxed<float> gain_ = 0.0f;
};

// Five weighted modulation sources summed into a cutoff offset, in normalised cutoff units
// (1.0 spans the filter's whole range). The output buffer is none of the inputs'.
class CutoffMixer {
public:
    enum class Setting : std::int32_t {
        envelopeWeight,
        lfoWeight,
        wheelWeight,
        velocityWeight,
        bendWeight,
    };
    enum class Input : std::int32_t {
        filterEnvelope,
        lfo,
        velocity,
        modWheel,
        pitchBend,
        count,
    };
    enum class Output : std::int32_t {
        cutoffModulation,
        count,
    };

    CutoffMixer() = default;
    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

private:
    Relaxed<float> lfoWeight_ = 0.0f;
    Relaxed<float> envelopeWeight_ = 0.0f;
    Relaxed<float> wheelWeight_ = 0.5f;
    Relaxed<float> velocityWeight_ = 0.0f;
    Relaxed<float> bendWeight_ = 0.0f;
};

// The three oscillators and the noise, each with a level and an on/off switch. A source that
// is off is not read: its buffer may hold a previous block. The output buffer is none of the
// sources'.
class Mixer {
public:
    // The levels, then the switches (above 0.5 on), each in the order of the inputs.
    enum class Setting : std::int32_t {
        osc1Level,
        osc2Level,
        osc3Level,
        noiseLevel,
        osc1On,
        osc2On,
        osc3On,
        noiseOn,
    };
    enum class Input : std::int32_t {
        osc1,
        osc2,
        osc3,
        noise,
        count,
    };
    enum class Output : std::int32_t {
        mix,
        count,
    };

    Mixer() = default;
    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);

private:
    static constexpr int kSources = 4;
    Relaxed<float> level_[kSources] = {0.0f, 0.0f, 0.0f, 0.0f};
    Relaxed<std::int32_t> on_[kSources] = {0, 0, 0, 0};
};

// The filtered voice times the amplitude envelope, the velocity gain and the volume, the same
// value to both host outputs.
class OutputStage {
public:
    enum class Setting : std::int32_t {
        volume, // linear gain
    };
    enum class Input : std::int32_t {
        filtered,
        ampEnvelope,
        velocityGain,
        count,
    };
    // The host's two output arrays.
    enum class Output : std::int32_t {
        first,
        second,
        count,
    };

    OutputStage() = default;
    // Values that name no setting are ignored.
    void setValue(Setting setting, float value);
    // Replacing form (processReplacing): writes over what the outputs hold.
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
    // Adding form (process): adds the voice into what the outputs hold.
    void processBlockAdding(const PortList& inputs, const PortList& outputs, std::int32_t frames);

private:
    Relaxed<float> volume_ = 0.0f;
};

} // namespace talvo
