// What the DSP binary, the UI binary and the bundle's description agree on: the URIs and the
// ports. Parameter i of the plug-in is control port i; the MIDI input, the two outputs and the
// notify output follow.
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
// The tuning in the state: the texts of the Scala scale and of its keyboard map (none for the
// standard map); neither for twelve-tone equal temperament.
constexpr const char kScaleStateKey[] = "urn:quillfen:talvo:scale";
constexpr const char kKeymapStateKey[] = "urn:quillfen:talvo:keymap";
// In a factory preset's state: choosing the program keeps the tuning playing, as a program
// change does in every format, where a state without a tuning returns to equal temperament.
constexpr const char kKeepTuningKey[] = "urn:quillfen:talvo:keepTuning";
// The files a host or user loads them from: patch:writable properties of type atom:Path.
constexpr const char kScaleFileUri[] = "urn:quillfen:talvo:scaleFile";
constexpr const char kKeymapFileUri[] = "urn:quillfen:talvo:keymapFile";

constexpr std::uint32_t kControlPorts = kNumParameters; // the parameters, in their order
constexpr std::uint32_t kMidiInputPort = kControlPorts;
constexpr std::uint32_t kFirstOutputPort = kControlPorts + 1;
// The answers to patch:Get and the file properties' changes, for the host and its generic UIs.
constexpr std::uint32_t kNotifyPort = kControlPorts + 3;
constexpr std::uint32_t kPortCount = kControlPorts + 4;
// Room the notify output asks of the host: both properties' messages with the longest path.
constexpr std::uint32_t kNotifyMinimumBytes = 16384;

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
