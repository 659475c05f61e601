// The computer keyboard's notes as keys go down and up around octave and velocity changes.
#include "formats/standalone/computer_keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using talvo::standalone::ComputerKeyboard;

// Gives -1 for a place missing from the table. No expected value here is -1, so a missing key
// fails its check.
int semitoneOf(const char* place) {
    std::size_t count = 0;
    const ComputerKeyboard::PianoKey* keys = ComputerKeyboard::pianoKeys(count);
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(keys[i].place, place) == 0)
            return keys[i].semitone;
    return -1;
}

// Lowest 0, highest 31 and 32 distinct values together leave no room for a gap. Semitones are
// collected in a set because two keys may share one; a place name may appear just once.
TEST(ComputerKeyboard, TwoRowsMakeTwoOctavesOfEveryNoteWithoutGaps) {
    std::size_t count = 0;
    const ComputerKeyboard::PianoKey* keys = ComputerKeyboard::pianoKeys(count);
    std::set<int> semitones;
    std::set<std::string> places;
    for (std::size_t i = 0; i < count; ++i) {
        semitones.insert(keys[i].semitone);
        EXPECT_TRUE(places.insert(keys[i].place).second) << keys[i].place << " twice";
    }
    EXPECT_EQ(*semitones.begin(), 0);
    EXPECT_EQ(*semitones.rbegin(), 31);
    EXPECT_EQ(semitones.size(), 32u) << "every semitone from the bottom C to the top G";
    EXPECT_EQ(semitoneOf("AB01"), 0);  // Z
    EXPECT_EQ(semitoneOf("AD01"), 12); // Q
    EXPECT_EQ(semitoneOf("AE02"), 13); // 2
}

TEST(ComputerKeyboard, ANoteEndsAsItBeganWhateverChangedWhileItWasHeld) {
    ComputerKeyboard keyboard;
    ComputerKeyboard::Message m{};
    // The arguments are the key code, the key's semitone and the message to fill. With the octave
    // untouched, semitone 0 is note 48.
    ASSERT_TRUE(keyboard.press(52, 0, m)); // Z
    EXPECT_EQ(m.bytes[0], 0x90);
    EXPECT_EQ(m.bytes[1], 48);
    EXPECT_EQ(m.bytes[2], 100);
    EXPECT_FALSE(keyboard.press(52, 0, m)) << "a repeat of a held key plays nothing";

    keyboard.shiftOctave(1);
    keyboard.stepVelocity(-1);
    // 48 + 12 for the octave + 1 for the semitone is 61, and one step down takes the velocity from
    // 100 to 80.
    ASSERT_TRUE(keyboard.press(38, 1, m)); // S, an octave up, softer
    EXPECT_EQ(m.bytes[1], 61);
    EXPECT_EQ(m.bytes[2], 80);
    ASSERT_TRUE(keyboard.release(52, m));
    EXPECT_EQ(m.bytes[0], 0x80);
    EXPECT_EQ(m.bytes[1], 48) << "Z ends the note it started, not the one it would play now";
    EXPECT_FALSE(keyboard.release(52, m));

    // The comma and Q play the same C: it ends with the second of them.
    keyboard.shiftOctave(-1);
    // Two key codes with semitone 12 both give 48 + 12 = 60, so the first release must report no
    // message while the other key holds the note.
    ASSERT_TRUE(keyboard.press(59, 12, m));
    ASSERT_TRUE(keyboard.press(24, 12, m));
    EXPECT_FALSE(keyboard.release(59, m));
    ASSERT_TRUE(keyboard.release(24, m));
    EXPECT_EQ(m.bytes[1], 60);

    // S went down an octave higher, so its note-off must carry 61 although the octave has since
    // come back.
    std::vector<ComputerKeyboard::Message> offs;
    keyboard.releaseAll(offs);
    ASSERT_EQ(offs.size(), 1u) << "S is still down";
    EXPECT_EQ(offs[0].bytes[1], 61);
}

TEST(ComputerKeyboard, OctaveAndVelocityStopAtTheirEnds) {
    ComputerKeyboard keyboard;
    keyboard.shiftOctave(-10);
    EXPECT_EQ(keyboard.lowestNote(), 0);
    EXPECT_EQ(ComputerKeyboard::noteName(keyboard.lowestNote()), "C-1");
    keyboard.shiftOctave(20);
    EXPECT_EQ(keyboard.lowestNote(), ComputerKeyboard::kHighestLowestNote);
    ComputerKeyboard::Message m{};
    // Semitone 31 reaching 127 puts the highest lowest note at 96, so no key can pass the MIDI
    // range.
    ASSERT_TRUE(keyboard.press(35, 31, m)); // the top row's last key
    EXPECT_EQ(m.bytes[1], 127);
    // Ten steps either way overshoot, so the velocity must stop at 20 and 127.
    keyboard.stepVelocity(-10);
    EXPECT_EQ(keyboard.velocity(), 20);
    keyboard.stepVelocity(10);
    EXPECT_EQ(keyboard.velocity(), 127);
    EXPECT_FALSE(keyboard.press(256, 0, m)) << "a key code beyond X's range";
    EXPECT_EQ(ComputerKeyboard::noteName(60), "C4");
}

} // namespace
