// A host's window on the X display for an editor to sit in, and real pointer input into it
// through xdotool: what the X11 editor tests of each format share (tests/plugin for the plug-in
// file, tests/clap, tests/lv2).
#pragma once

#include <gtest/gtest.h>

// After gtest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

// The size of a window's one child window (the editor in the host's window); false unless it
// has exactly one.
inline bool onlyChildSize(Display* display, Window window, int& width, int& height) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &up, &children, &count))
        return false;
    XWindowAttributes attributes{};
    const bool one = count == 1 && XGetWindowAttributes(display, children[0], &attributes);
    if (children)
        XFree(children);
    width = attributes.width;
    height = attributes.height;
    return one;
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

// The colours on screen in an area of a window, as 0x00RRGGBB rows top to bottom (channels
// widened to 8 bits whatever the screen's depth); empty when they cannot be read.
inline std::vector<std::uint32_t> screenPicture(Display* display, Window window, int width,
                                                int height) {
    std::vector<std::uint32_t> pixels;
    XImage* shot =
        XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!shot)
        return pixels;
    const unsigned long masks[3] = {shot->red_mask, shot->green_mask, shot->blue_mask};
    if (masks[0] && masks[1] && masks[2]) {
        pixels.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                std::uint32_t rgb = 0;
                for (unsigned long mask : masks) {
                    unsigned long low = mask & (~mask + 1);
                    rgb = (rgb << 8) | std::uint32_t(((pixel & mask) / low) * 255 / (mask / low));
                }
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = rgb;
            }
    }
    XDestroyImage(shot);
    return pixels;
}

// Sets the desktop's X resources (the root window's RESOURCE_MANAGER text, what xrdb writes),
// or removes them for an empty text; clients that connect afterwards read it.
inline void setDesktopResources(Display* display, const std::string& text) {
    const Window root = RootWindow(display, 0); // where Xlib reads it, whichever the screen
    const Atom property = XInternAtom(display, "RESOURCE_MANAGER", False);
    if (text.empty())
        XDeleteProperty(display, root, property);
    else
        XChangeProperty(display, root, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    XSync(display, False);
}

} // namespace test_support
