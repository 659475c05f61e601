// The desktop's scale for a new editor window, as a scale step in percent.
#pragma once

namespace gui {

// From the X resource database's text (Xft.dpi: 96 is 100 %, 192 is 200 %) or, when that has no
// usable Xft.dpi, from GDK_SCALE's text (an integer factor); each rounded to the nearest step.
// 100 when neither says anything usable. Either may be null.
int scalePercentFromDesktopSettings(const char* resources, const char* gdkScale);

// The scale of a dots-per-inch figure: 96 is 100 %, 192 is 200 %, rounded to the nearest step.
int scalePercentFromDpi(double dpi);

// What the window system says now for a window about to be made in `parentWindow` (null: before
// there is one). X11 asks the display and ignores the window; Win32 answers the parent window's
// own DPI, or the screen's as this thread sees it without one; the headless build answers 100.
// May open a connection of its own: call it when a window is about to be made, not per frame.
int desktopScalePercent(void* parentWindow);

} // namespace gui
