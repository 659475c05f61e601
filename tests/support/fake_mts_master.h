// A stand-in for the MTS-ESP library, for the tests of our client: a shared library exporting the
// functions a client looks up, whose master and tuning the test sets through the FakeMts_
// functions below (opening the same file, the test reaches the same state the plug-in reads).
//
// After FakeMts_Reset (and when loaded): a master is present, its table is nineteen-tone equal
// temperament with A4 (69) at 440 Hz on every channel (twelve-tone where the environment variable
// FAKE_MTS_TWELVE_TONE is set, for measuring the client's own cost), nothing is filtered and no
// channel has a table of its own.
#pragma once

#include <cmath>

namespace fake_mts {

inline double nineteenToneHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 19.0);
}

// The test's controls, looked up by name.
using Reset = void (*)();
using SetMaster = void (*)(bool present);
using SetFrequency = void (*)(int channel, int key, double hz); // channel -1: the main table
using UseChannelTable = void (*)(int channel, bool use);
using Filter = void (*)(int channel, int key, bool filtered); // channel -1: on every channel
using Clients = int (*)();

} // namespace fake_mts
