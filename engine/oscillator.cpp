#include "engine/oscillator.h"

namespace talvo {

void Oscillator::setValue(std::int32_t, float) {}
void Oscillator::setupSampleRate(float) {}
void Oscillator::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

} // namespace talvo
