// What the DSP binary, the UI binary and the bundle's description agree on: the URIs and the
// ports. Parameter i of the plug-in is control port i; the MIDI input and the two outputs follow.
// The port numbers are fixed before any instance exists, so the parameter count is the
// catalogue's (params/, an edge this front end declares), not the effect record's.
#pragma once

#include "params/param_id.h"

#include <cstdint>

namespace talvo::lv2_adapter {

constexpr const char kPluginUri[] = "urn:quillfen:talvo";
constexpr const char kUiUri[] = "urn:quillfen:talvo:ui";
// A factory preset's URI is this prefix and the program number, 0 to 63.
constexpr const char kPresetUriPrefix[] = "urn:quillfen:talvo:preset:";

constexpr std::uint32_t kControlPorts = kNumParameters; // the parameters, in their order
constexpr std::uint32_t kMidiInputPort = kControlPorts;
constexpr std::uint32_t kFirstOutputPort = kControlPorts + 1; // the plug-in's outputs 0 and 1
constexpr std::uint32_t kPortCount = kControlPorts + 3;

// The product name the plug-in reads from its host, in the DSP and in the editor's instance.
constexpr const char kHostProduct[] = "Talvo LV2";

} // namespace talvo::lv2_adapter
