// The module handle of talvo.clap on Windows: the editor loads its bitmaps through it.
#include "shell/synth_plugin.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    talvo::setModuleHandle(instance);
    return TRUE;
}
