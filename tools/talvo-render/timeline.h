// What the renderer plays: MIDI messages and program switches at absolute frame positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace render {

struct TimedEvent {
    enum class Kind : std::uint8_t { midi, program };
    std::int64_t frame = 0; // from the start of the render
    Kind kind = Kind::midi;
    std::uint8_t bytes[3] = {0, 0, 0}; // status, data 1, data 2 (midi)
    std::string programName;           // program: selected by name, case-insensitive
    std::int32_t program = -1;         // program: the number it resolved to; -1 keeps the current
};

// One instrument's part. Events are sorted by frame; equal frames keep their order.
struct Track {
    std::string name;
    float gain = 1.0f; // applied when tracks are mixed
    std::vector<TimedEvent> events;
    std::int64_t endFrame = 0; // where the part ends (last event, or a later end-of-track mark)
};

} // namespace render
