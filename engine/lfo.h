// Placeholder interface: the module contract only; its behaviour is still to be written.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Low-frequency sine, saw, triangle, square and sample-and-hold.
class Lfo {
public:
    Lfo() = default;
    void setValue(std::int32_t index, float value);
    void setupSampleRate(float rate);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

// White noise.
class Noise {
public:
    Noise() = default;
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

} // namespace talvo
