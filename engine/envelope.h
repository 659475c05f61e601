// Placeholder interface: the module contract only; its behaviour is still to be written.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Exponential ADSR driven by the gate.
class Envelope {
public:
    Envelope() = default;
    void setValue(std::int32_t index, float value);
    // The engine writes the rate and its inverse directly; this module has no set-up of its own.
    void setSampleRate(float rate, float inverseRate);
    void reset();
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

} // namespace talvo
