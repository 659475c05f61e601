// The seam between the frame and a window system. A back end only presents the frame's pixel
// surface and delivers mouse, wheel and key input to the frame in frame coordinates, always on the
// thread that calls the editor and never on a thread of its own: X11 reads its connection in
// processEvents(); a Win32 window procedure is run by the host's message loop on that thread.
//
// A back end defines createPlatformWindow() and, through the frame, calls onMouseDown /
// onMouseMoved / onMouseUp (buttons and modifiers as CButtonState bits, the pointer held by the
// window while a button is down), onWheelAt (one notch = 1.0, positive away from the user),
// onKeyDown (a printable character, or 0 and a CVirtualKey) and, when the keyboard goes to
// another window while an edit box has it, endEditing().
#pragma once

#include "platform/gui/gui_types.h"

#include <cstdint>
#include <memory>

namespace gui {

class CFrame;

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    // Copies an area of the surface (frame width pixels per row, rows top to bottom, 0x00RRGGBB)
    // to the screen.
    virtual void present(const CPixel* surface, int surfaceWidth, const CRect& area) = 0;
    // Handles every pending window-system event, giving input to the frame.
    virtual void processEvents() = 0;
    // Handles at most one pending repaint request (a knob drag calls it between steps); false
    // when there was none.
    virtual bool dispatchPendingPaint() = 0;
    // The pointer in frame coordinates and the buttons and modifiers held; false if unknown.
    virtual bool queryPointer(CPoint& where, long& buttons) = 0;
    // Takes (or gives back) the keyboard while an edit box is open.
    virtual void setKeyboardFocus(bool take) = 0;
    // The window system's handle of the child window (an X11 Window, a Win32 HWND).
    virtual std::uintptr_t nativeHandle() const = 0;
};

// A child window of the host's window, sized as the frame; null when this build has no window
// system or the host's window cannot be used. Each window system's back end defines it.
std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* parentWindow);

} // namespace gui
