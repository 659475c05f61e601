// The computer keyboard as a piano, the way DAWs' virtual keyboards lay it out: the bottom letter
// row from Z plays the white keys of one octave with the black keys in the row above it (S, D,
// G, H, J), and the top letter row from Q the octave above with the digits as its black keys.
// Keys are known by their place, so every layout plays the same tune; the octave and the velocity
// are chosen with other keys. Knows nothing of the window system: the window hands it key codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace talvo::standalone {

class ComputerKeyboard {
public:
    // A key that plays a note. `place` is its XKB name ("AB01": the bottom letter row's first
    // key, Z on a US layout), `usCharacter` what a US layout prints on it (for X servers that
    // name no keys), `semitone` its note above the bottom row's C.
    struct PianoKey {
        const char* place;
        char usCharacter;
        int semitone;
    };
    static const PianoKey* pianoKeys(std::size_t& count);

    static constexpr int kDefaultLowestNote = 48; // Z plays C3, Q plays C4 (middle C, note 60)
    static constexpr int kHighestLowestNote = 96; // the top row's last key then plays note 127
    static constexpr std::size_t kKeyCodes = 256;
    // The key code of the mouse on the window's on-screen keys (X numbers its keys from 8).
    static constexpr unsigned kPointerKey = 0;
    // The semitones the two rows cover, from the bottom row's C to the top row's G.
    static constexpr int kSemitones = 32;

    struct Message {
        std::uint8_t bytes[3];
    };

    // The note-on for a piano key going down; false for a key already held (the X server's
    // repeats while a key stays down) or a code outside 0..255.
    bool press(unsigned keyCode, int semitone, Message& noteOn);
    // The note-off of the note that key started, whatever the octave is now; false when it
    // started none, or when another key still holds that note.
    bool release(unsigned keyCode, Message& noteOff);
    // Note-offs for every key still held (the window lost the keyboard).
    void releaseAll(std::vector<Message>& noteOffs);

    void shiftOctave(int octaves); // keeps the bottom row's C within 0..kHighestLowestNote
    void stepVelocity(int steps);  // along a fixed ladder from 20 to 127

    int lowestNote() const { return lowestNote_; }
    int velocity() const;
    static std::string noteName(int note); // "C3" for 48, "C-1" for 0

private:
    int lowestNote_ = kDefaultLowestNote;
    int velocityStep_ = 4;
    std::int16_t held_[kKeyCodes] = {}; // the note each key plays, plus one; 0 when up
};

} // namespace talvo::standalone
