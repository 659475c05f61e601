// The factory programs as presets inside the plug-in file: one provider lists the 64 programs by
// number (the load key), and the plug-in's preset-load extension selects them (clap_plugin.cpp).
#pragma once

#include "formats/clap/abi/clap_extensions.h"

namespace talvo::clap_adapter {

const clap::PresetDiscoveryFactory& presetDiscoveryFactory();

} // namespace talvo::clap_adapter
