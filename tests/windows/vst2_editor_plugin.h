// What the Windows editor hosts for talvo.dll (editor_host, editor_scale_host) share: the
// plug-in loaded and started as a host does, and its editor's size.
#pragma once

#include "host/host.h"

#include <memory>
#include <string>

namespace windows_test {

struct EditorPlugin {
    std::unique_ptr<host::Library> library;
    std::unique_ptr<host::Plugin> plugin;
    int width = 0, height = 0; // effEditGetRect's answer before the open
};

// Loads the DLL, starts the plug-in at 44.1 kHz and asks for the editor's size; false, with the
// reason in `error`, when any of it fails or the plug-in has no editor.
inline bool loadEditorPlugin(const std::string& path, EditorPlugin& loaded, std::string& error) {
    loaded.library = host::Library::open(path, error);
    if (!loaded.library)
        return false;
    loaded.plugin = host::Plugin::create(*loaded.library, host::HostConfig{}, error);
    if (!loaded.plugin)
        return false;
    loaded.plugin->start(44100.0f, 512);
    vst2::ERect* rect = nullptr;
    if (!(loaded.plugin->effect()->flags & vst2::effFlagsHasEditor) ||
        !loaded.plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect) || !rect) {
        error = "the plug-in has no editor";
        return false;
    }
    loaded.width = rect->right - rect->left;
    loaded.height = rect->bottom - rect->top;
    return true;
}

} // namespace windows_test
