// The tuning the standalone plays in: given with --tuning and --keymap, and remembered beside the
// saved state as the payload the plug-in takes (tuning/tuning_payload.h), so that the next run
// plays in it too.
#pragma once

#include "formats/adapter/embedded_plugin.h"

#include <string>

namespace talvo::standalone {

// "<the state's folder>/state.tuning"; empty when the state has no path.
std::string tuningFilePath(const std::string& statePath);

// With --tuning FILE.scl (and --keymap FILE.kbm) the plug-in plays in that scale and the choice
// is remembered; "--tuning none" forgets it; with neither, the remembered tuning plays (one that
// cannot be read or is refused is reported, left as it is, and the run plays untuned). False,
// with the message printed, for a bad file or combination given on the command line.
bool chooseTuning(const std::string& scalePath, const std::string& keymapPath,
                  const std::string& statePath, adapter::EmbeddedPlugin& plugin);

} // namespace talvo::standalone
