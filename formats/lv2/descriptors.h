// The bundle's two descriptors, each handed out by the entry of its own binary.
#pragma once

#include "formats/lv2/lv2_abi.h"

#include <cstdint>

namespace talvo::lv2_adapter {

const lv2::Descriptor* pluginDescriptor(std::uint32_t index); // talvo_lv2.so
const lv2::UiDescriptor* uiDescriptor(std::uint32_t index);   // talvo_lv2_ui.so

} // namespace talvo::lv2_adapter
