// Sample rates a host might ask for, and whether the synth plays at them: every front end must
// refuse the rates the plug-in object would ignore: outside 1 Hz to 1 MHz.
#pragma once

#include <cmath>
#include <limits>

namespace test_support {

struct SampleRateCase {
    double rate; // Hz
    bool playable;
};

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

inline const SampleRateCase kSampleRateCases[] = {
    {0.0, false},
    {-0.0, false},
    {-44100.0, false},
    {std::numeric_limits<double>::quiet_NaN(), false},
    {kInfinity, false},
    {-kInfinity, false},
    {1.0e9, false},
    {std::nextafter(1.0, 0.0), false},
    {1.0, true},
    {44100.0, true},
    {192000.0, true},
    {1.0e6, true},
    {std::nextafter(1.0e6, kInfinity), false},
};

} // namespace test_support
