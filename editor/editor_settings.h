// The user's own editor settings, kept per user in $XDG_CONFIG_HOME/talvo/editor.conf (or
// ~/.config/talvo/editor.conf): for now one line, `scale=PERCENT`, the zoom chosen on the panel.
// Read and written on the user-interface thread only.
#pragma once

#include <cstddef>
#include <string>

namespace talvo {

// The scale step a settings text chooses: 100, 125, 150, 175 or 200; 0 for none. Lines other
// than `scale=` are skipped; a `scale=` line that is not one of the steps counts as none (a
// damaged file is ignored, never half read). The last good `scale=` line wins.
int parseEditorScale(const char* text, std::size_t length);

// The settings file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string editorSettingsPath();

// The user's saved scale step, 0 when there is none, the file is missing, unreadable or damaged.
int readUserScale();
// Saves the step, creating the directory when needed, through a temporary file renamed over the
// old one so that a reader never sees half a file. False when it could not be written (the old
// file, if any, is then left as it was).
bool writeUserScale(int percent);

} // namespace talvo
