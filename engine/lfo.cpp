#include "engine/lfo.h"

namespace talvo {

void Lfo::setValue(std::int32_t, float) {}
void Lfo::setupSampleRate(float) {}
void Lfo::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

void Noise::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

} // namespace talvo
