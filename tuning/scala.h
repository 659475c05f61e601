// Scala scales (.scl) and keyboard maps (.kbm), read from their text, and the tuning table they
// give the engine.
#pragma once

#include "engine/tuning.h"

#include <string>
#include <string_view>
#include <vector>

namespace talvo {

struct Scale {
    std::string description;
    // Degrees 1 to N in cents above degree 0 (the unison); degree N is the period the scale
    // repeats at.
    std::vector<double> cents;
};

struct KeyboardMap {
    int size = 0; // keys of the repeating pattern; 0 maps every key to the next degree
    int first = 0;
    int last = 127;
    int middle = 60; // the key of degree 0
    int reference = 69;
    double referenceHz = 440.0;
    int octaveDegree = 0; // the degree one pattern spans; 0 for the scale's period
    // The pattern's degrees from the middle key on, -1 for an unmapped key; keys of the pattern
    // beyond its end are unmapped.
    std::vector<int> mapping;
    int referenceLine = 0; // where the file gave the reference note, for messages; 0 for none
};

// Middle note 60, A4 (note 69) at 440 Hz, every key to the next degree.
inline KeyboardMap standardKeyboardMap() {
    return KeyboardMap{};
}

// On failure `error` is one line, "line N: what is wrong", and `scale` or `map` is untouched.
bool readScale(std::string_view text, Scale& scale, std::string& error);
bool readKeyboardMap(std::string_view text, KeyboardMap& map, std::string& error);

// The pitch of every key; fails (with "line N: ..." of the map, or a line without one) when the
// map leaves its reference note unmapped, and leaves `table` untouched.
bool buildTuningTable(const Scale& scale, const KeyboardMap& map, TuningTable& table,
                      std::string& error);

// Both texts to a table; an empty map text is the standard map. The error names the file it
// concerns: "the scale: line 3: ..." or "the keyboard map: line 9: ...".
bool compileTuning(std::string_view scaleText, std::string_view mapText, TuningTable& table,
                   std::string& error);

} // namespace talvo
