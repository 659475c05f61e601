// The UI binary's only exported name.
#include "formats/lv2/descriptors.h"

extern "C" __attribute__((visibility("default"))) const lv2::UiDescriptor*
lv2ui_descriptor(std::uint32_t index) {
    return talvo::lv2_adapter::uiDescriptor(index);
}
