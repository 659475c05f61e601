#include "formats/standalone/computer_keyboard.h"

#include <algorithm>
#include <iterator>

namespace talvo::standalone {

namespace {

constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr int kVelocities[] = {20, 40, 60, 80, 100, 127};

// XKB's names: row A is the space bar's, B the bottom letter row, C the middle one, D the top
// letter row, E the digits; the number counts from the left.
constexpr ComputerKeyboard::PianoKey kPianoKeys[] = {
    {"AB01", 'z', 0},  {"AC02", 's', 1},  {"AB02", 'x', 2},  {"AC03", 'd', 3},  {"AB03", 'c', 4},
    {"AB04", 'v', 5},  {"AC05", 'g', 6},  {"AB05", 'b', 7},  {"AC06", 'h', 8},  {"AB06", 'n', 9},
    {"AC07", 'j', 10}, {"AB07", 'm', 11}, {"AB08", ',', 12}, {"AC09", 'l', 13}, {"AB09", '.', 14},
    {"AC10", ';', 15}, {"AB10", '/', 16}, {"AD01", 'q', 12}, {"AE02", '2', 13}, {"AD02", 'w', 14},
    {"AE03", '3', 15}, {"AD03", 'e', 16}, {"AD04", 'r', 17}, {"AE05", '5', 18}, {"AD05", 't', 19},
    {"AE06", '6', 20}, {"AD06", 'y', 21}, {"AE07", '7', 22}, {"AD07", 'u', 23}, {"AD08", 'i', 24},
    {"AE09", '9', 25}, {"AD09", 'o', 26}, {"AE10", '0', 27}, {"AD10", 'p', 28}, {"AD11", '[', 29},
    {"AE12", '=', 30}, {"AD12", ']', 31},
};

} // namespace

const ComputerKeyboard::PianoKey* ComputerKeyboard::pianoKeys(std::size_t& count) {
    count = std::size(kPianoKeys);
    return kPianoKeys;
}

bool ComputerKeyboard::press(unsigned keyCode, int semitone, Message& noteOn) {
    if (keyCode >= kKeyCodes || held_[keyCode] != 0)
        return false;
    const int note = std::clamp(lowestNote_ + semitone, 0, 127);
    held_[keyCode] = std::int16_t(note + 1);
    noteOn = {{kNoteOn, std::uint8_t(note), std::uint8_t(velocity())}};
    return true;
}

bool ComputerKeyboard::release(unsigned keyCode, Message& noteOff) {
    if (keyCode >= kKeyCodes || held_[keyCode] == 0)
        return false;
    const std::int16_t note = held_[keyCode];
    held_[keyCode] = 0;
    // Two keys play the same C (the comma and Q), and after an octave change others may too:
    // the note ends with the last of them.
    if (std::count(std::begin(held_), std::end(held_), note) > 0)
        return false;
    noteOff = {{kNoteOff, std::uint8_t(note - 1), 0}};
    return true;
}

void ComputerKeyboard::releaseAll(std::vector<Message>& noteOffs) {
    Message noteOff{};
    for (unsigned code = 0; code < kKeyCodes; ++code)
        if (release(code, noteOff))
            noteOffs.push_back(noteOff);
}

void ComputerKeyboard::shiftOctave(int octaves) {
    lowestNote_ = std::clamp(lowestNote_ + 12 * octaves, 0, kHighestLowestNote);
}

void ComputerKeyboard::stepVelocity(int steps) {
    velocityStep_ = std::clamp(velocityStep_ + steps, 0, int(std::size(kVelocities)) - 1);
}

int ComputerKeyboard::velocity() const {
    return kVelocities[velocityStep_];
}

std::string ComputerKeyboard::noteName(int note) {
    static const char* const names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                        "F#", "G",  "G#", "A",  "A#", "B"};
    return names[note % 12] + std::to_string(note / 12 - 1);
}

} // namespace talvo::standalone
