// Asks the built plug-in file, through the ABI as Ardour does, whether its editor opens a view in
// an X11 window: exit 0 when effEditOpen answers a view, 2 when it answers none, 1 on an error.
// The Ardour check skips its GUI part until the editor gives a view.
#include "host/host.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <talvo.so>\n", argv[0]);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    std::string error;
    auto library = host::Library::open(argv[1], error);
    std::unique_ptr<host::Plugin> plugin;
    if (library)
        plugin = host::Plugin::create(*library, host::HostConfig{}, error);
    if (!plugin) {
        std::fprintf(stderr, "%s\n", error.c_str());
        XCloseDisplay(display);
        return 1;
    }
    plugin->start(48000.0f, 1024);
    vst2::ERect* rect = nullptr;
    plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect);
    const int width = rect ? rect->right - rect->left : 0;
    const int height = rect ? rect->bottom - rect->top : 0;
    const Window parent =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width > 0 ? width : 1,
                            height > 0 ? height : 1, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    // The Linux VST convention: the pointer carries the parent window's id.
    const vst2::VstIntPtr opened = plugin->dispatch(
        vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)));
    std::printf("editor %dx%d, effEditOpen answered %ld\n", width, height,
                static_cast<long>(opened));
    if (opened)
        plugin->dispatch(vst2::effEditClose);
    plugin->close();
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    return opened ? 0 : 2;
}
