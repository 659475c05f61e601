// The MIDI messages the front ends make of their formats' note and controller events: the
// plug-in object takes MIDI only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace talvo::adapter {

namespace midi {
// Status bytes (channel 0; or the channel in).
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kController = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kPitchBend = 0xE0;
// Controller numbers.
constexpr std::uint8_t kModWheel = 1;
constexpr std::uint8_t kAllNotesOff = 123;
} // namespace midi

// A format's velocity (0..1, held there; NaN as 0) as a MIDI one: 1..127 for a note-on, which a
// MIDI velocity of 0 would turn into a note-off.
inline std::uint8_t midiVelocity(double velocity, bool noteOn) {
    const double v = std::isnan(velocity) ? 0.0 : std::clamp(velocity, 0.0, 1.0);
    const long scaled = std::lround(v * 127.0);
    return static_cast<std::uint8_t>(noteOn ? std::max(1L, scaled) : scaled);
}

} // namespace talvo::adapter
