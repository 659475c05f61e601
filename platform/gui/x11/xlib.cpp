/*
 * Fills one process-wide table with libX11 entry points, each found by its exported name at run
 * time. The first call of xlib() runs load(), which opens the library and has find() fill the
 * table field by field. Callers get the complete table or null, so they test the pointer once and
 * no single entry.
 */
#include "platform/gui/x11/xlib.h"

#include <dlfcn.h>

namespace gui::x11 {

namespace {

// The field passed in sets `Function`, so the cast gives the type the field was declared with.
template <typename Function> bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool load(Xlib& x) {
    // Never closed: an error handler of ours may be installed in it, and the host may hold
    // displays it opened through the same library.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    // The chain stops at the first name not found and leaves the later fields null. A field added
    // to Xlib needs its find() here, or load() succeeds with that field still null.
    return find(library, "XOpenDisplay", x.openDisplay) &&
           find(library, "XCloseDisplay", x.closeDisplay) &&
           find(library, "XSetErrorHandler", x.setErrorHandler) && find(library, "XSync", x.sync) &&
           find(library, "XFlush", x.flush) && find(library, "XFree", x.free) &&
           find(library, "XGetWindowAttributes", x.getWindowAttributes) &&
           find(library, "XQueryTree", x.queryTree) &&
           find(library, "XCreateColormap", x.createColormap) &&
           find(library, "XFreeColormap", x.freeColormap) &&
           find(library, "XCreateWindow", x.createWindow) &&
           find(library, "XDestroyWindow", x.destroyWindow) &&
           find(library, "XMapWindow", x.mapWindow) &&
           find(library, "XResizeWindow", x.resizeWindow) &&
           find(library, "XCreateGC", x.createGC) && find(library, "XFreeGC", x.freeGC) &&
           find(library, "XCreateImage", x.createImage) && find(library, "XPutImage", x.putImage) &&
           find(library, "XPending", x.pending) && find(library, "XNextEvent", x.nextEvent) &&
           find(library, "XPeekEvent", x.peekEvent) &&
           find(library, "XCheckTypedWindowEvent", x.checkTypedWindowEvent) &&
           find(library, "XLookupString", x.lookupString) &&
           find(library, "XQueryPointer", x.queryPointer) &&
           find(library, "XGetInputFocus", x.getInputFocus) &&
           find(library, "XSetInputFocus", x.setInputFocus) &&
           find(library, "XResourceManagerString", x.resourceManagerString);
}

} // namespace

const Xlib* xlib() {
    static Xlib table{};
    // A local static is initialised once while other threads wait, so no caller sees a half-filled
    // table. A failure is kept as well: later calls return null without another try.
    static const bool loaded = load(table);
    return loaded ? &table : nullptr;
}

} // namespace gui::x11
