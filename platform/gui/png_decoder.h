// Reads the PNG form of the high-density bitmaps: 8 bits per channel, RGB or RGBA (alpha is
// dropped), not interlaced. Anything else, and any damaged file, is refused.
#pragma once

#include "platform/gui/gui_types.h"

#include <cstddef>
#include <vector>

namespace gui {

bool isPng(const unsigned char* data, std::size_t size);

// On success fills width, height and pixels (rows top to bottom) and answers true; on failure
// answers false and leaves them untouched.
bool decodePng(const unsigned char* data, std::size_t size, int maxDimension, int& width,
               int& height, std::vector<CPixel>& pixels);

} // namespace gui
