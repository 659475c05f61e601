// --tuning and --keymap of talvo-render and the standalone: a Scala scale and keyboard map read
// and checked before anything is loaded, so that a bad file is named with its line, and handed
// to the plug-in as one payload.
#pragma once

#include <string>

namespace render {

// One file of a tuning, read and checked on its own (a scale, or a keyboard map with the scale's
// period unknown): its text, or one line "FILE: ..." saying what is wrong.
bool readScaleFile(const std::string& path, std::string& text, std::string& error);
bool readKeymapFile(const std::string& path, std::string& text, std::string& error);

// The payload of the two files (tuning/tuning_payload.h); an empty keymapPath is the standard
// map. On failure `error` is one line: "FILE: line N: what is wrong".
bool readTuningFiles(const std::string& scalePath, const std::string& keymapPath,
                     std::string& payload, std::string& error);

} // namespace render
