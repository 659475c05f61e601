// Messages of the plug-in's own through effVendorSpecific, index kEditorScaleSelector, for the
// front ends that host the plug-in object in process (CLAP, LV2, VST 3). The plug-in answers 1
// when its editor took the message.
//
// value kEditorScaleValue: the host's scale for the editor, opt the scale in percent (taken to
// the nearest step from 100 to 200).
//
// value kEditorFitSizeValue: ptr an EditorSize, a size the host proposes for the panel (a drag of
// its window); the plug-in writes into it the size of the scale step nearest to it. Changes
// nothing.
//
// value kEditorHostSizeValue: ptr an EditorSize, the size the host has given the panel. Only the
// size of a scale step is taken (answer 1); anything else is refused and changes nothing.
#pragma once

#include "platform/vst2/aeffect.h"

#include <cstdint>

namespace vst2 {

constexpr VstInt32 kEditorScaleSelector = fourCharCode('T', 'l', 'v', 'o');
constexpr VstInt32 kEditorScaleValue = fourCharCode('S', 'c', 'a', 'l');
constexpr VstInt32 kEditorFitSizeValue = fourCharCode('F', 'i', 't', 'S');
constexpr VstInt32 kEditorHostSizeValue = fourCharCode('H', 'S', 'i', 'z');

// In pixels, as the host counts them.
struct EditorSize {
    std::uint32_t width;
    std::uint32_t height;
};

} // namespace vst2
