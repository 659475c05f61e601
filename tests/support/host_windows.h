// The host's own windows for the plug-in's editor: top-level windows on an X display, on any of
// its screens, and input sent into the editor's child window as a window system would deliver
// it. Every choice is made by the caller, so a seeded run replays the same calls.
#pragma once

#include <cstdint>
#include <memory>

class HostWindows {
public:
    // What a user does to the editor, at a point of its window.
    enum class Input { Press, Release, Drag, Wheel, Key };

    // Null when the build has no X11 or no display can be opened ($DISPLAY unset).
    static std::unique_ptr<HostWindows> connect();
    virtual ~HostWindows() = default;

    virtual int screens() const = 0;
    // A mapped 640 x 580 window on the screen, known to the server when this returns: the handle
    // a host passes to effEditOpen.
    virtual void* create(int screen) = 0;
    virtual void destroy(void* window) = 0;
    // Sends the input to the first child of the window (the editor's own window); false when the
    // window has no child. `detail` picks the button, wheel direction or key.
    virtual bool send(void* window, Input input, int x, int y, int detail) = 0;
    // Errors the server reported on this connection so far.
    virtual unsigned long errors() const = 0;
};
