// Standard MIDI File reader (formats 0 and 1, also inside a RIFF MIDI ".rmi" file): the chosen
// tracks and channels merged into one time-ordered list of channel messages at frame positions.
#pragma once

#include "timeline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

// Longest song accepted, in microseconds: keeps every intermediate time product inside 64 bits.
constexpr std::int64_t kMaxSongMicroseconds = 24LL * 3600 * 1000000;

// The parts of a file to play; an empty list keeps them all. The tempo map comes from every
// track whichever are kept, and the song keeps its whole length, so parts rendered one by one
// line up.
struct MidiSelection {
    std::vector<int> channels; // 1..16
    std::vector<int> tracks;   // from 1, in file order
};

struct TrackSummary {
    std::string name;           // its first track name event; control characters as spaces
    std::uint16_t channels = 0; // bit c: it holds messages of channel c + 1
    std::int64_t notes = 0;     // note-ons with a velocity above 0
    std::array<std::int64_t, 16> notesOnChannel{}; // the same by channel: element c is c + 1
};

// The General MIDI drum channel.
constexpr int kDrumChannel = 10;

struct MidiSong {
    Track track;                       // the kept events
    std::vector<TrackSummary> tracks;  // every track read, kept or not
    std::vector<std::string> warnings; // damage read around: a track cut short by the end of the
                                       // file, a missing end-of-track event or missing tracks
};

// Parses a file held in memory: a Standard MIDI File, or a RIFF MIDI file ("RIFF" of form "RMID")
// whose "data" chunk holds one. On failure returns false with `error` saying what is wrong
// (without the file name); `song` is then unspecified. Truly malformed data is refused; a file
// that merely ends early, or a track without its end mark, is read as far as it goes.
bool parseMidi(const std::uint8_t* data, std::size_t size, std::int64_t sampleRate,
               const MidiSelection& keep, MidiSong& song, std::string& error);

// Every track and channel, warnings dropped.
bool parseMidi(const std::uint8_t* data, std::size_t size, std::int64_t sampleRate, Track& track,
               std::string& error);

// Reads and parses a file; errors and warnings name the file.
bool readMidiFile(const std::string& path, std::int64_t sampleRate, const MidiSelection& keep,
                  MidiSong& song, std::string& error);

// Removes the messages of one channel (1..16) from the track.
void dropChannel(Track& track, int channel);

// Turns the program change messages into program switches (by number, as a host that maps them
// to the plug-in's programs does).
void programChangesToSwitches(Track& track);

} // namespace render
