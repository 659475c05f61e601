// A message of the plug-in's own through effVendorSpecific: the front ends that host the plug-in
// object in process (CLAP, LV2) pass the host's scale for the editor with it. index
// kEditorScaleSelector, value kEditorScaleValue, opt the scale in percent (taken to the nearest
// step from 100 to 200). The plug-in answers 1 when its editor took it.
#pragma once

#include "platform/vst2/aeffect.h"

namespace vst2 {

constexpr VstInt32 kEditorScaleSelector = fourCharCode('T', 'l', 'v', 'o');
constexpr VstInt32 kEditorScaleValue = fourCharCode('S', 'c', 'a', 'l');

} // namespace vst2
