// Writes a frame's pixel surface as an 8-bit RGB PNG. For tests and documentation tools only:
// the plug-in itself does not link libpng.
#pragma once

#include "platform/gui/gui_types.h"

namespace gui {

bool writePng(const char* path, const CPixel* pixels, int width, int height);

} // namespace gui
