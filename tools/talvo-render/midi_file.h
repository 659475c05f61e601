// Standard MIDI File reader (formats 0 and 1): every track and channel merged into one
// time-ordered list of channel messages at frame positions.
#pragma once

#include "timeline.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace render {

// Longest song accepted, in microseconds: keeps every intermediate time product inside 64 bits.
constexpr std::int64_t kMaxSongMicroseconds = 24LL * 3600 * 1000000;

// Parses a file held in memory. On failure returns false with `error` saying what is wrong
// (without the file name); `track` is then unspecified.
bool parseMidi(const std::uint8_t* data, std::size_t size, std::int64_t sampleRate, Track& track,
               std::string& error);

// Reads and parses a file; errors name the file.
bool readMidiFile(const std::string& path, std::int64_t sampleRate, Track& track,
                  std::string& error);

} // namespace render
