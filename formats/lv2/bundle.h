// What the DSP binary, the UI binary and the bundle's description agree on: the URIs and the
// ports. Parameter i of the plug-in is control port i; the MIDI input and the two outputs follow.
// The port numbers are fixed before any instance exists, so the parameter count is the
// catalogue's (params/, an edge this front end declares), not the effect record's.
#pragma once

#include "params/param_id.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace talvo::lv2_adapter {

constexpr const char kPluginUri[] = "urn:quillfen:talvo";
constexpr const char kUiUri[] = "urn:quillfen:talvo:ui";
// A factory preset's URI is this prefix and the program number, 0 to 63.
constexpr const char kPresetUriPrefix[] = "urn:quillfen:talvo:preset:";
// The stereo group of the two outputs.
constexpr const char kOutputGroupUri[] = "urn:quillfen:talvo:output";

constexpr std::uint32_t kControlPorts = kNumParameters; // the parameters, in their order
constexpr std::uint32_t kMidiInputPort = kControlPorts;
constexpr std::uint32_t kFirstOutputPort = kControlPorts + 1;
constexpr std::uint32_t kPortCount = kControlPorts + 3;

// The outputs in the order hosts map them by index, left then right: the plug-in's output 1
// carries the L label, its output 0 the R label (both carry the same samples). Each port keeps
// the symbol of its label.
constexpr std::int32_t kPluginOutputOfPort[2] = {1, 0};

// The range every control port declares.
constexpr float kControlMinimum = 0.0f;
constexpr float kControlMaximum = 1.0f;

// A control port's value as the plug-in takes it: clamped into the declared range, infinities
// to its ends. NaN has no place in the range: false, and the parameter keeps its value.
inline bool controlValue(float portValue, float& value) {
    if (std::isnan(portValue))
        return false;
    value = std::clamp(portValue, kControlMinimum, kControlMaximum);
    return true;
}

// The product name the plug-in reads from its host, in the DSP and in the editor's instance.
constexpr const char kHostProduct[] = "Talvo LV2";

} // namespace talvo::lv2_adapter
