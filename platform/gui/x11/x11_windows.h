// Questions about windows the widget layer did not make (a host's parent window, the children
// an editor added to it), asked on a connection of the X11 back end's own under its error
// handler: an id that names no window gets an answer, and the host's process lives on.
#pragma once

#include <cstdint>
#include <vector>

namespace gui::x11 {

// Whether the id names a window on the display editors open on. False, too, when there is no
// display or no libX11.
bool isWindow(std::uintptr_t window);

// The children of the window, bottom to top; empty when it cannot be read.
std::vector<std::uintptr_t> childWindows(std::uintptr_t parent);

} // namespace gui::x11
