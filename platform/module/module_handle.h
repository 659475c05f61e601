// The module handle of the plug-in file: on Windows what DllMain received, null elsewhere and in
// programs that link the libraries directly. The editor's bitmaps are looked up through it.
#pragma once

namespace talvo {

void setModuleHandle(void* handle);
void* moduleHandle();

} // namespace talvo
