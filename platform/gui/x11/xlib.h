// libX11, loaded when the first editor window is made rather than linked: a plug-in file then
// loads and plays on a machine without any X11 library (a server, a render farm), and only its
// editor is missing there. Xlib's headers give the types; its functions are called through this
// table.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace gui::x11 {

struct Xlib {
    decltype(&::XOpenDisplay) openDisplay;
    decltype(&::XCloseDisplay) closeDisplay;
    decltype(&::XSetErrorHandler) setErrorHandler;
    decltype(&::XSync) sync;
    decltype(&::XFlush) flush;
    decltype(&::XFree) free;
    decltype(&::XGetWindowAttributes) getWindowAttributes;
    decltype(&::XQueryTree) queryTree;
    decltype(&::XCreateColormap) createColormap;
    decltype(&::XFreeColormap) freeColormap;
    decltype(&::XCreateWindow) createWindow;
    decltype(&::XDestroyWindow) destroyWindow;
    decltype(&::XMapWindow) mapWindow;
    decltype(&::XResizeWindow) resizeWindow;
    decltype(&::XCreateGC) createGC;
    decltype(&::XFreeGC) freeGC;
    decltype(&::XCreateImage) createImage;
    decltype(&::XPutImage) putImage;
    decltype(&::XPending) pending;
    decltype(&::XNextEvent) nextEvent;
    decltype(&::XPeekEvent) peekEvent;
    decltype(&::XCheckTypedWindowEvent) checkTypedWindowEvent;
    decltype(&::XLookupString) lookupString;
    decltype(&::XQueryPointer) queryPointer;
    decltype(&::XGetInputFocus) getInputFocus;
    decltype(&::XSetInputFocus) setInputFocus;
    decltype(&::XResourceManagerString) resourceManagerString;
};

// The library's functions, loaded on the first call (from any thread) and kept for the life of
// the process; null when libX11 cannot be loaded or lacks one of them.
const Xlib* xlib();

} // namespace gui::x11
