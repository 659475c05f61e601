#pragma once

#include <cstddef>

namespace talvo {

// The editor's bitmap resources, looked up by numeric resource id. On success, data points at
// the complete Windows bitmap file (header, palette and pixels), size is its length in bytes,
// and the answer is true. Unknown ids and null out-pointers answer false and leave the outputs
// untouched. The bytes live as long as the process and must not be freed.
//
// Linux: a table embedded at build time from resources/bitmaps.list.
// Windows: the module's BITMAP resources of resources/talvo.rc.
bool findBitmapResource(int id, const unsigned char** data, std::size_t* size);

} // namespace talvo
