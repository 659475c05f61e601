// Windows the widget layer makes outside an editor's frame, for a host that wants a window of
// ours that outlives the editor in it (the LV2 UI's widget). Each lives on a connection of the
// X11 back end's own under its error handler: a parent that is gone, or an id that names no
// window, gets an answer, and the host's process lives on.
#pragma once

#include <cstdint>
#include <memory>

namespace gui::x11 {

// A plain, mapped child window of a window we did not make, in the parent's visual, for an
// editor to open in: it takes no input and draws nothing of its own (the editor covers it).
class ContainerWindow {
public:
    // At (0, 0) of the parent, in pixels. Null when there is no display or no libX11, or the
    // parent names no window.
    static std::unique_ptr<ContainerWindow> create(std::uintptr_t parent, int width, int height);
    virtual ~ContainerWindow() = default; // destroys the window, if the host has not already

    virtual std::uintptr_t id() const = 0;
    // False for a size that is not positive, or when the server refused (the window is gone).
    virtual bool resize(int width, int height) = 0;
};

} // namespace gui::x11
