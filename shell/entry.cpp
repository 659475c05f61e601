// The plug-in file's exported entry points. Hosts look up VSTPluginMain first, older ones main;
// both are the same function.
#include "shell/synth_plugin.h"

#if defined(_WIN32)
#include "platform/module/module_handle.h"

#include <windows.h>
#define TALVO_EXPORT extern "C" __declspec(dllexport)
#else
#define TALVO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TALVO_EXPORT vst2::AEffect* VST_CALLBACK VSTPluginMain(vst2::HostCallback audioMaster) {
    return talvo::createEffect(audioMaster);
}

#if defined(_WIN32)
// The .def file exports `main` as a second name of VSTPluginMain.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    talvo::setModuleHandle(instance);
    return TRUE;
}
#else
// C++ reserves the name main for the program's int main(), so this entry gets it as its
// assembler name.
TALVO_EXPORT vst2::AEffect* VST_CALLBACK
pluginMainEntry(vst2::HostCallback audioMaster) __asm__("main");
vst2::AEffect* VST_CALLBACK pluginMainEntry(vst2::HostCallback audioMaster) {
    return talvo::createEffect(audioMaster);
}
#endif
