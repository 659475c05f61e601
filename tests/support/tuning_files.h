// Scala scales and keyboard maps for the tuning tests, with the frequencies they state.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tuning_files {

// Twelve-tone equal temperament in cents, with the file's usual furniture.
inline const std::string kTwelveTone = "! 12-tet.scl\n"
                                       "!\n"
                                       "12 tone equal temperament\n"
                                       " 12\n"
                                       "!\n"
                                       " 100.0\n 200.\n 300.0\n 400.0\n 500.0\n 600.0\n"
                                       " 700.0\n 800.0\n 900.0\n 1000.0\n 1100.0\n 2/1\n";

inline std::string equalScale(int steps) {
    std::string text = "! " + std::to_string(steps) + "-tet.scl\n" + std::to_string(steps) +
                       " tone equal temperament\n" + std::to_string(steps) + "\n";
    for (int i = 1; i < steps; ++i)
        text += std::to_string(1200.0 * i / steps) + " ! step " + std::to_string(i) + "\r\n";
    return text + "2/1\n";
}

// Five-limit just intonation, as ratios with labels.
inline const std::string kJust = "! just.scl\n"
                                 "Five-limit just intonation\n"
                                 "12\n"
                                 "16/15 minor second\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n"
                                 "9/5\n15/8\n2\n";
constexpr double kJustRatios[12] = {1.0,       16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3,
                                    45.0 / 32, 3.0 / 2,   8.0 / 5, 5.0 / 3, 9.0 / 5, 15.0 / 8};

// Degree 0 on D (62), C4 (60) at 261 Hz, keys 21 to 108; the pattern's seventh key (G#) and its
// twelfth (C#, beyond the eleven entries given) unmapped.
inline const std::string kJustMap = "! just.kbm\n"
                                    "12\n21\n108\n62\n60\n261.0\n12\n"
                                    "! the mapping\n"
                                    "0\n1\n2\n3\n4\n5\nx\n7\n8\n9\n10\n";
constexpr int kJustMiddle = 62, kJustReference = 60, kJustFirst = 21, kJustLast = 108;
constexpr double kJustReferenceHz = 261.0;

// The degree of a key under kJustMap, or -1 when it is unmapped; octaves through `octave`.
inline int justDegree(int key, int& octave) {
    if (key < kJustFirst || key > kJustLast)
        return -1;
    const int offset = key - kJustMiddle;
    octave = offset >= 0 ? offset / 12 : -((11 - offset) / 12);
    const int position = offset - octave * 12;
    return position == 6 || position == 11 ? -1 : position;
}

// The frequency kJustMap gives a mapped key, from the ratios alone.
inline double justHz(int key) {
    int octave = 0, referenceOctave = 0;
    const int degree = justDegree(key, octave);
    const int referenceDegree = justDegree(kJustReference, referenceOctave);
    return kJustReferenceHz * kJustRatios[degree] * std::pow(2.0, octave) /
           (kJustRatios[referenceDegree] * std::pow(2.0, referenceOctave));
}

// The engine's pitch of a frequency: A4 = 440 Hz at 6900 cents.
inline double pitchOf(double hz) {
    return 6900.0 + 1200.0 * std::log2(hz / 440.0);
}

// A plug-in state with a tuning, made from an untuned one (version 1) as the layout says: version
// 2, then the payload's length (little-endian, `length` when given, else the payload's) and the
// payload.
inline std::vector<std::uint8_t> tunedState(std::vector<std::uint8_t> untuned,
                                            const std::string& payload, std::int64_t length = -1) {
    untuned[4] = 2;
    const auto stated = static_cast<std::uint32_t>(length < 0 ? payload.size() : length);
    for (int b = 0; b < 4; ++b)
        untuned.push_back(static_cast<std::uint8_t>(stated >> (8 * b)));
    untuned.insert(untuned.end(), payload.begin(), payload.end());
    return untuned;
}

// The just scale on its keyboard map, as a tuning payload.
inline std::string justPayload() {
    return kJust + std::string(1, '\0') + kJustMap;
}

} // namespace tuning_files
