#include "engine/mixing.h"

namespace talvo {

void Gain::setValue(std::int32_t, float) {}
void Gain::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

void CutoffMixer::setValue(std::int32_t, float) {}
void CutoffMixer::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

void Mixer::setValue(std::int32_t, float) {}
void Mixer::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}

void OutputStage::setValue(std::int32_t, float) {}
void OutputStage::processBlock(const PortList&, const PortList& outputs, std::int32_t frames) {
    for (int port = 0; port < outputs.length; ++port)
        for (std::int32_t k = 0; k < frames; ++k)
            outputs[port][k] = 0.0f;
}
void OutputStage::processBlockAdding(const PortList&, const PortList&, std::int32_t) {}

} // namespace talvo
