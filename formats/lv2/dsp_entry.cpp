// The DSP binary's only exported name.
#include "formats/lv2/descriptors.h"

extern "C" __attribute__((visibility("default"))) const lv2::Descriptor*
lv2_descriptor(std::uint32_t index) {
    return talvo::lv2_adapter::pluginDescriptor(index);
}
