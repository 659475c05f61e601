// The desktop's scale for a new editor window, as a scale step in percent.
#pragma once

namespace gui {

// From the X resource database's text (Xft.dpi: 96 is 100 %, 192 is 200 %) or, when that has no
// usable Xft.dpi, from GDK_SCALE's text (an integer factor); each rounded to the nearest step.
// 100 when neither says anything usable. Either may be null.
int scalePercentFromDesktopSettings(const char* resources, const char* gdkScale);

// What the window system says now (the X11 back end asks the display, the others answer 100).
// Opens a connection of its own: call it when a window is about to be made, not per frame.
int desktopScalePercent();

} // namespace gui
