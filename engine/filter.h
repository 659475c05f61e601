// Placeholder interface: the module contract only; its behaviour is still to be written.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Four-pole resonant low-pass / high-pass.
class Filter {
public:
    Filter() = default;
    void setValue(std::int32_t index, float value);
    void setupSampleRate(float rate);
    bool ready() const { return true; }
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

} // namespace talvo
