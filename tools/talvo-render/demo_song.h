// The built-in demo: a short piece in A minor for three instances of the synth (bass, pad and
// lead), written as note text so it reads like a score.
#pragma once

#include "timeline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Builds the parts at the given sample rate. Program switches carry names; the caller resolves
// them against the plug-in's programs.
std::vector<Track> demoTracks(std::int64_t sampleRate);

// Parses one part's note text (exposed for tests): tokens "A3/4" (note, length in sixteenths),
// "r/2" (rest), a trailing "!" accents, a trailing "~" ties into the next note (legato: the next
// note starts before this one ends, so the synth glides). "|" marks a bar line and must fall on
// a whole bar. Returns false with a message on a malformed text.
struct DemoNote {
    std::int64_t startSixteenth;
    std::int64_t lengthSixteenths;
    int note;
    bool accent;
    bool legato;
};
bool parseDemoNotes(const std::string& text, std::vector<DemoNote>& notes, std::string& error);

} // namespace render
