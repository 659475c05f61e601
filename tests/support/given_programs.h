// The four factory programs whose every value is fixed, by parameter index.
#pragma once

#include "params/param_id.h"

namespace talvo::test {

// Stays a plain aggregate because the table below fills it with nested braces in the order number,
// name, values; reordering the members or giving it a constructor would break those rows. The
// table is an inline constant, so all sources that include this header share one read-only copy.
struct GivenProgram {
    // Counts from 0 and is also the index into kFactoryNames: program 41 is "SawLead 1" in both
    // places. It is not the position in the table below, where program 41 stands at index 1.
    int number;
    // Points at a string literal, so nothing has to free it. The text matches the kFactoryNames
    // entry of the same number, spelling included. A name is no key to the full list, since
    // "SawRezoSweep" stands there at both 49 and 50.
    const char* name;
    // Filled by position: the fourth number of program 0, 0.528128, is values[3]. The compiler
    // rejects a row that is too long but fills a short one with 0, so a parameter appended to the
    // ids would compile and read 0 here, while one inserted in the middle would shift the later
    // numbers onto the wrong parameters without an error. The listed values all lie between 0 and
    // 1.
    float values[kNumParameters];
};

// clang-format off
inline const GivenProgram kGivenPrograms[] = {
    {0, "80sPwmBass", {
        1, 0.6f, 0.25f, 0.528128f, 1, 1, 1, 0.3f, 0.75f, 0.5f, 0.7f, 0, 0, 0.3f, 0.5f, 0.5f, 0.7f, 0,
        0, 0, 0.716268f, 0.166667f, 0.245372f, 0, 0, 0, 0, 0.4f, 0, 0, 0.458111f, 0, 0.614681f,
        0, 0.617004f, 0, 0.653782f, 0, 0, 0.6f, 0.533232f, 0, 0, 0.1f, 0, 0.866667f, 0, 0.7f, 1, 0,
        0.75f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0, 0.5f, 0.13f}},
    {41, "SawLead 1", {
        0, 0.5f, 0.75f, 0.5f, 0.73001f, 1, 0, 0.5f, 0.75f, 0.58875f, 0.8f, 1, 1, 0.5f, 0.5f, 0.5f,
        0.8f, 0, 0, 0, 0.845621f, 0.666667f, 0.598389f, 0.559057f, 0.141815f, 0.153421f, 0.128501f,
        0.636555f, 0, 1, 0.544032f, 0.255417f, 0.475149f, 0.154198f, 0.619031f, 0, 0.443018f,
        0.340221f, 0, 1, 0.443018f, 0, 0, 0.388635f, 0.035046f, 0.813184f, 0, 0.91125f, 0, 0,
        0.75f, 0.75f, 0.5f, 0.489398f, 0.19906f, 0.180793f, 0, 0.427208f, 0, 0.5f, 0.13f}},
    {52, "HousePad 1", {
        1, 0.537067f, 0.25f, 0.5f, 0.7428f, 1, 1, 0.436657f, 0.5625f, 0.5f, 0.8f, 1, 1, 0.576133f,
        0.895833f, 0.5f, 0.8f, 1, 0, 0, 0.2572f, 1, 1, 1, 0.151535f, 0.371499f, 0.32649f,
        0.880756f, 1, 0, 0.584569f, 0.333333f, 0.427208f, 0.259322f, 0.68905f, 0, 0.475897f,
        0.227369f, 0, 1, 0.11014f, 0, 0, 0.260541f, 0.127335f, 0.674523f, 1, 1, 0, 0,
        0.5f, 0.520833f, 0.520833f, 0.519239f, 0, 0, 0, 0.5f, 1, 0.559057f, 0.13f}},
    {62, "SqureNoiseEffect", {
        1, 0.526389f, 0.5f, 0.5f, 1, 1, 1, 0.5f, 0.5f, 0.5f, 0.964954f, 0, 0, 0.5f, 0.5f, 0.5f, 1, 0,
        0, 0, 0.397953f, 0, 0, 0, 0.151535f, 0.7f, 0, 0.833333f, 1, 0, 0.5565f, 0.690149f,
        0.640278f, 0.081384f, 0.68905f, 0, 0.621871f, 0.081384f, 0, 1, 0.69201f, 0, 0, 0.833333f,
        0.187817f, 1, 0, 1, 0, 1, 0.75f, 0.5f, 0.5f, 0.436657f, 0, 0, 0, 0.5f, 0, 0.5f, 0.13f}},
};
// clang-format on

// Program names by number.
inline const char* const kFactoryNames[64] = {
    "80sPwmBass",   "80ssaw 1",     "80ssaw 2",         "BackgroundBass",
    "BrightSaw",    "BrightSquare", "Clavish",          "DeepBass",
    "DeepBlipp",    "DeepPwm",      "DeepSquareBass",   "FetPwm",
    "HpPwm",        "Cutch",        "FetPwmBass",       "KnarchBass 1",
    "KnarchBass 2", "OctavSawBass", "PulseBass 1",      "PulseBass 2",
    "Pulser",       "PulseWha",     "PwmBass 1",        "PwmBass 2",
    "PwmPluck",     "PwmQBass",     "PwmQuintBass",     "RezoPulser",
    "SawBass 1",    "SawBass 2",    "SawBlipp",         "Moresaw",
    "SquareBlipp",  "DeepLead",     "Fluteish",         "HiQPwmLead",
    "HpLead",       "Lead",         "PulserLead",       "PwmLead",
    "RezoLead",     "SawLead 1",    "SawLead 2",        "SawLead 3",
    "SingleSquare", "FetSvep",      "VacPad",           "PwmHpSweep",
    "PwmSvep",      "SawRezoSweep", "SawRezoSweep",     "SawSvep",
    "HousePad 1",   "HousePad 2",   "PwmMaj7Pad",       "MinMaj7",
    "SawMinor",     "SawMajorPad",  "SawMinorStrings",  "SawMinorRezoPad",
    "SquareMajor",  "Bao",          "SqureNoiseEffect", "RandHp",
};

// Parameters that hold exactly 0 or 1 in every factory program.
inline const int kSwitchParameters[] = {kOsc1Waveform, kOsc1OnOff, kOsc2Waveform,    kOsc2OnOff,
                                        kOsc3Waveform, kOsc3OnOff, kLfo1Mode,        kNoiseOnOff,
                                        kDcfType,      kLfo2Mode,  kPortamentoOnOff, kTriggerMode,
                                        kDcfNorm};

} // namespace talvo::test
