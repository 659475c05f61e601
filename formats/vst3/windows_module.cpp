// The module handle of talvo.vst3 on Windows: the editor loads its bitmaps through it.
#include "platform/module/module_handle.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    talvo::setModuleHandle(instance);
    return TRUE;
}
