// The editor bitmaps on Windows: the BITMAP (and, for the 2x set, RCDATA) resources of
// resources/talvo.rc, looked up in the plug-in's module (the handle DllMain kept). A program
// that links the core library directly has no such handle and finds the resources compiled into
// itself.
#include "resources/bitmaps.h"

#include "platform/module/module_handle.h"

#include <windows.h>

namespace talvo {

bool findBitmapResource(int id, const unsigned char** data, std::size_t* size) {
    // Resource ids are 16-bit; MAKEINTRESOURCE of anything wider would name a string.
    if (data == nullptr || size == nullptr || id <= 0 || id > 0xffff)
        return false;
    HMODULE module = static_cast<HMODULE>(moduleHandle());
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
    // The 2x set is PNG data, kept as raw data resources.
    if (!info)
        info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info)
        return false;
    const DWORD length = SizeofResource(module, info);
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || length == 0)
        return false;
    *data = static_cast<const unsigned char*>(bytes);
    *size = length;
    return true;
}

} // namespace talvo
