/*
 * Keeps one file-local pointer, null until setModuleHandle stores it; moduleHandle reads it back.
 */
#include "platform/module/module_handle.h"

namespace talvo {

namespace {

void* pluginModuleHandle = nullptr;

} // namespace

void setModuleHandle(void* handle) {
    pluginModuleHandle = handle;
}
void* moduleHandle() {
    return pluginModuleHandle;
}

} // namespace talvo
