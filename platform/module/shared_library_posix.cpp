/*
 * Keeps one dlopen handle, where null means that nothing is open, and copies environment text into
 * the caller's buffer.
 */
#include "platform/module/shared_library.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace talvo {

bool SharedLibrary::open(const char* path) {
    close();
    if (path && *path)
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void SharedLibrary::close() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

bool commonFilesFolder(char* folder, std::size_t capacity) {
    if (folder && capacity > 0)
        folder[0] = 0;
    return false;
}

bool environmentText(const char* name, char* value, std::size_t capacity) {
    if (!value || capacity == 0)
        return false;
    value[0] = 0;
    const char* text = std::getenv(name);
    // snprintf returns the length of the whole text without its terminator: with capacity 4, "abc"
    // gives 3 and fits, while "abcd" gives 4 and is refused, not cut.
    if (!text || std::snprintf(value, capacity, "%s", text) >= static_cast<int>(capacity)) {
        value[0] = 0;
        return false;
    }
    return true;
}

} // namespace talvo
