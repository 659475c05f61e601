#include "engine/pitch.h"

namespace talvo {

void Glide::setValue(std::int32_t, float) {}
void Glide::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

void PitchMixer::setValue(std::int32_t, float) {}
void PitchMixer::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

} // namespace talvo
