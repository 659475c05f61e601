// A host's window on the X display for an editor to sit in, and real pointer input into it
// through xdotool: what the X11 editor tests of each format share (tests/plugin for the plug-in
// file, tests/clap, tests/lv2).
#pragma once

#include <gtest/gtest.h>

// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace test_support {

// A top-level window of the given size, returned once the server has mapped it.
inline Window openMappedWindow(Display* display, int width, int height) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
                                        unsigned(height), 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify)
            break;
    }
    return window;
}

// Runs `xdotool <arguments>`; a failed run fails the test.
inline void xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The pointer moved to (x, y) of a window, as a piece of an xdotool command line.
inline std::string pointerAt(Window window, int x, int y) {
    return " mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
           std::to_string(y) + " ";
}

// The red of the colour on screen at a point of a window (a child window covering it shows),
// 0 .. 255 whatever the screen's depth; -1 when it cannot be read.
inline int screenRed(Display* display, Window window, int x, int y) {
    XImage* shot = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!shot)
        return -1;
    const unsigned long mask = shot->red_mask;
    const unsigned long pixel = XGetPixel(shot, 0, 0) & mask;
    XDestroyImage(shot);
    if (!mask)
        return -1;
    unsigned long low = mask & (~mask + 1); // the mask's lowest bit
    return int((pixel / low) * 255 / (mask / low));
}

} // namespace test_support
