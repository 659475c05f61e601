#pragma once

#include <cstddef>

namespace talvo {

// The editor's bitmap resources, looked up by numeric resource id. On success, data points at
// the bitmap's bytes, size is their length, and the answer is true. Unknown ids and null
// out-pointers answer false and leave the outputs untouched. The bytes live as long as the
// process and must not be freed.
//
// Linux: a table embedded at build time from resources/bitmaps.list; the data is the whole BMP
// file. Windows: the module's BITMAP resources of resources/talvo.rc, which hold the same data
// without the 14-byte file header (the bitmap decoder takes either form).
bool findBitmapResource(int id, const unsigned char** data, std::size_t* size);

} // namespace talvo
