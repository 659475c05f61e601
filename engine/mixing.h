// Placeholder interface: the module contract only; its behaviour is still to be written.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// LFO 1 scaled into a pulse-width offset.
class Gain {
public:
    Gain() = default;
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

// Weighted sum of the five cutoff modulation sources.
class CutoffMixer {
public:
    CutoffMixer() = default;
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

// The switched-on oscillators and the noise, each with its level.
class Mixer {
public:
    Mixer() = default;
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

// The voice times envelope, velocity gain and volume, to both host outputs.
class OutputStage {
public:
    OutputStage() = default;
    void setValue(std::int32_t index, float value);
    // Replacing form (processReplacing).
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
    // Adding form (process): adds the voice into what the outputs hold.
    void processBlockAdding(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

} // namespace talvo
