// Placeholder interface: the module contract only; its behaviour is still to be written.
#pragma once

#include "engine/signal.h"

#include <cstdint>

namespace talvo {

// Portamento in cents, stepping every 100 frames.
class Glide {
public:
    Glide() = default;
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

// Vibrato, mod-wheel depth and pitch bend added to the glided pitch.
class PitchMixer {
public:
    PitchMixer() = default;
    void setValue(std::int32_t index, float value);
    void processBlock(const PortList& inputs, const PortList& outputs, std::int32_t frames);
};

} // namespace talvo
