/*
 * Turns a host's 0 to 1 parameter value into what the synth engine and the user see, and turns
 * typed text back into such a value. Everything rests on one constant table with a row per
 * parameter, whose rules choose the stored value, the engine value, its destinations and the text.
 * A set runs in a fixed order: the input is limited, switched to its current value, stored in
 * ParameterState, mapped to engine units and sent to the row's targets. The text is made later
 * from the stored value alone, so it can differ from what the engine received.
 */
#include "params/parameters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace talvo {

namespace {

// How the value text is made from the current value c.
enum class Display : std::uint8_t {
    // No text in either direction: parameterDisplay writes an empty string and
    // parameterValueFromText refuses whatever is typed.
    empty,
    oscillatorWave, // "Pulse" / "Saw"
    pulseWidth,     // percent of the cycle
    semitones,      // floor only, without the rounding the engine's step uses
    cents,
    decibels,   // 64c - 58: the knob's scale, not the gain sent
    onOffUpper, // "On" / "Off"
    onOffLower, // "on" / "off"
    lfoWave,
    lfoRate,
    plain,
    filterType,
    attackMs, // linear in c: agrees with the engine's exponential time only at 0 and 1
    decayMs,
    releaseMs,
    sustain,
};

// What getParameter answers after a set: v itself, or the switched step.
enum class Current : std::uint8_t {
    // The limited input is kept as a float with no steps. The engine mapping still works from the
    // input itself, not from this stored copy, unless the row's Mapping asks for the current
    // value.
    value,
    switchAboveHalf, // 1 when v > 0.5
    switchFromHalf,  // 1 when v >= 0.5
    lfoWaveChoice,   // 0, 0.25, 0.5, 0.75, 1
    velocityCurveChoice,
    placeholder,
};

// The engine value sent to every target of the row.
enum class Mapping : std::uint8_t {
    // For rows without targets. applyParameter returns before mapping them, so their value lives
    // in ParameterState alone.
    none,
    currentValue, // the switched value itself
    value,
    half,
    hundred,        // cents per unit, unrounded
    wholeHundred,   // whole cents per unit
    levelGain,      // linear factor, -30 dB .. +6 dB
    semitoneStep,   // whole semitones
    centStep,       // whole cents
    bendStep,       // cents, whole semitones
    attackTime,     // seconds
    decayTime,      // seconds
    releaseTime,    // seconds
    ampReleaseTime, // seconds; also sets sleepThreshold
    sustainLevel,   // 0.002 .. 0.9
    lfoRate,        // Hz
    glideAmount,    // 0 .. 1
    lfoWaveNumber,  // 0 sine, 1 saw, 2 triangle, 3 square, 4 random
    envelopeDepth,  // -1 .. +1
    centred,        // -0.5 .. +0.5
};

// One engine setting that a parameter feeds. The setting's enum type is lost when it is stored as
// a small integer, so whether it fits the module is worked out in the constructor and kept for the
// compile-time check below.
struct Target {
    ModuleId module = ModuleId::osc1;
    std::int8_t index = 0;        // a value of the module type's Setting
    bool settingOfModule = false; // the setting is one the module's type has

    // Fills the unused places of a row's target array. These entries name osc1 with index 0 and
    // have settingOfModule false, so loops must stop at targetCount and not run to the end of the
    // array.
    constexpr Target() = default;
    // Setting is deduced from the enum passed in the table. This is the last point where its type
    // is known, so a filter setting paired with an oscillator, say, has to be caught here.
    template <class Setting>
    constexpr Target(ModuleId to, Setting setting)
        : module(to), index(static_cast<std::int8_t>(setting)),
          settingOfModule(isSettingOf<Setting>(to)) {}
};

// Room for the widest row: kTriggerMode feeds both envelopes, both LFOs and the glide. A row with
// more targets needs this raised, or its initialiser does not compile.
constexpr int kMaxTargets = 5;

// One parameter's full description. targetCount must match the number of targets listed by hand in
// the row: a smaller count silently leaves the last ones without values, and a larger one reaches
// default entries and fails the target check at compile time.
struct ParameterRow {
    ParamId id;
    const char* name;
    const char* label;
    Display display;
    Current current;
    Mapping mapping;
    std::int8_t targetCount;
    Target targets[kMaxTargets];
};

using M = ModuleId;
using OscSet = Oscillator::Setting;
using DcfSet = Filter::Setting;
using EnvSet = Envelope::Setting;
using LfoSet = Lfo::Setting;
using GlideSet = Glide::Setting;
using PitchSet = PitchMixer::Setting;
using GainSet = Gain::Setting;
using MixSet = Mixer::Setting;
using CutoffSet = CutoffMixer::Setting;
using OutSet = OutputStage::Setting;
using D = Display;
using C = Current;
using P = Mapping;

// clang-format off
constexpr ParameterRow kCatalogue[] = {
    {kOsc1Waveform,       "Osc 1 Waveform",        "",     D::oscillatorWave, C::switchAboveHalf,     P::currentValue,    1, {{M::osc1, OscSet::waveform}}},
    {kOsc1Pulsewidth,     "Osc 1 Pulsewidth",      "%",    D::pulseWidth,     C::value,               P::value,           1, {{M::osc1, OscSet::pulseWidth}}},
    {kOsc1Transpose,      "Osc 1 Transpose",       "",     D::semitones,      C::value,               P::semitoneStep,    1, {{M::osc1, OscSet::transpose}}},
    {kOsc1FineTune,       "Osc 1 FineTune",        "cent", D::cents,          C::value,               P::centStep,        1, {{M::osc1, OscSet::fineTune}}},
    {kOsc1Level,          "Osc 1 Level",           "dB",   D::decibels,       C::value,               P::levelGain,       1, {{M::mixer, MixSet::osc1Level}}},
    {kOsc1OnOff,          "Osc 1 on/off",          "",     D::onOffUpper,     C::switchFromHalf,      P::currentValue,    1, {{M::mixer, MixSet::osc1On}}},
    {kOsc2Waveform,       "Osc 2 Waveform",        "",     D::oscillatorWave, C::switchAboveHalf,     P::currentValue,    1, {{M::osc2, OscSet::waveform}}},
    {kOsc2Pulsewidth,     "Osc 2 Pulsewidth",      "%",    D::pulseWidth,     C::value,               P::value,           1, {{M::osc2, OscSet::pulseWidth}}},
    {kOsc2Transpose,      "Osc 2 Transpose",       "",     D::semitones,      C::value,               P::semitoneStep,    1, {{M::osc2, OscSet::transpose}}},
    {kOsc2FineTune,       "Osc 2 FineTune",        "cent", D::cents,          C::value,               P::centStep,        1, {{M::osc2, OscSet::fineTune}}},
    {kOsc2Level,          "Osc 2 Level",           "dB",   D::decibels,       C::value,               P::levelGain,       1, {{M::mixer, MixSet::osc2Level}}},
    {kOsc2OnOff,          "Osc 2 on/off",          "",     D::onOffUpper,     C::switchFromHalf,      P::currentValue,    1, {{M::mixer, MixSet::osc2On}}},
    {kOsc3Waveform,       "Osc 3 Waveform",        "",     D::oscillatorWave, C::switchAboveHalf,     P::currentValue,    1, {{M::osc3, OscSet::waveform}}},
    {kOsc3Pulsewidth,     "Osc 3 Pulsewidth",      "%",    D::pulseWidth,     C::value,               P::value,           1, {{M::osc3, OscSet::pulseWidth}}},
    {kOsc3Transpose,      "Osc 3 Transpose",       "",     D::semitones,      C::value,               P::semitoneStep,    1, {{M::osc3, OscSet::transpose}}},
    {kOsc3FineTune,       "Osc 3 FineTune",        "cent", D::cents,          C::value,               P::centStep,        1, {{M::osc3, OscSet::fineTune}}},
    {kOsc3Level,          "Osc 3 Level",           "dB",   D::decibels,       C::value,               P::levelGain,       1, {{M::mixer, MixSet::osc3Level}}},
    {kOsc3OnOff,          "Osc 3 on/off",          "",     D::onOffUpper,     C::switchFromHalf,      P::currentValue,    1, {{M::mixer, MixSet::osc3On}}},
    {kLfo1Mode,           "Lfo 1 Mode",            "",     D::onOffLower,     C::switchAboveHalf,     P::currentValue,    1, {{M::lfo1, LfoSet::retrigger}}},
    {kLfo1Waveform,       "Lfo 1 Waveform",        "",     D::lfoWave,        C::lfoWaveChoice,       P::lfoWaveNumber,   1, {{M::lfo1, LfoSet::waveform}}},
    {kLfo1Speed,          "Lfo 1 Speed",           "Hz",   D::lfoRate,        C::value,               P::lfoRate,         1, {{M::lfo1, LfoSet::speed}}},
    {kOsc1LfoPwm,         "Osc 1 Lfo Pwm",         "",     D::plain,          C::value,               P::half,            1, {{M::gain1, GainSet::gain}}},
    {kOsc2LfoPwm,         "Osc 2 Lfo Pwm",         "",     D::plain,          C::value,               P::half,            1, {{M::gain2, GainSet::gain}}},
    {kOsc3LfoPwm,         "Osc 3 Lfo Pwm",         "",     D::plain,          C::value,               P::half,            1, {{M::gain3, GainSet::gain}}},
    {kOsc1LfoMod,         "Osc 1 Lfo Mod",         "cent", D::plain,          C::value,               P::hundred,         1, {{M::pitchMixer1, PitchSet::lfoDepth}}},
    {kOsc2LfoMod,         "Osc 2 Lfo Mod",         "cent", D::plain,          C::value,               P::wholeHundred,    1, {{M::pitchMixer2, PitchSet::lfoDepth}}},
    {kOsc3LfoMod,         "Osc 3 Lfo Mod",         "cent", D::plain,          C::value,               P::wholeHundred,    1, {{M::pitchMixer3, PitchSet::lfoDepth}}},
    {kNoiseLevel,         "Noise Level",           "dB",   D::decibels,       C::value,               P::levelGain,       1, {{M::mixer, MixSet::noiseLevel}}},
    {kNoiseOnOff,         "Noise on/off",          "",     D::onOffUpper,     C::switchFromHalf,      P::currentValue,    1, {{M::mixer, MixSet::noiseOn}}},
    // The filter applies the above-half rule to these two itself.
    {kDcfType,            "Dcf Type",              "",     D::filterType,     C::switchAboveHalf,     P::value,           1, {{M::filter, DcfSet::type}}},
    {kCutoffFrequency,    "CutoffFrequency",       "Hz",   D::plain,          C::value,               P::value,           1, {{M::filter, DcfSet::cutoff}}},
    {kQ,                  "Q",                     "",     D::plain,          C::value,               P::value,           1, {{M::filter, DcfSet::resonance}}},
    {kDcfEnvDepth,        "Dcf Env Depth",         "",     D::plain,          C::value,               P::envelopeDepth,   1, {{M::cutoffMixer, CutoffSet::envelopeWeight}}},
    {kDcfAttack,          "Dcf Attack",            "ms",   D::attackMs,       C::value,               P::attackTime,      1, {{M::filterEnvelope, EnvSet::attackTime}}},
    {kDcfDecay,           "Dcf Decay",             "ms",   D::decayMs,        C::value,               P::decayTime,       1, {{M::filterEnvelope, EnvSet::decayTime}}},
    {kDcfSustain,         "Dcf Sustain",           "",     D::sustain,        C::value,               P::sustainLevel,    1, {{M::filterEnvelope, EnvSet::sustainLevel}}},
    {kDcfRelease,         "Dcf Release",           "ms",   D::releaseMs,      C::value,               P::releaseTime,     1, {{M::filterEnvelope, EnvSet::releaseTime}}},
    {kAttack,             "Attack",                "ms",   D::attackMs,       C::value,               P::attackTime,      1, {{M::ampEnvelope, EnvSet::attackTime}}},
    {kDecay,              "Decay",                 "ms",   D::decayMs,        C::value,               P::decayTime,       1, {{M::ampEnvelope, EnvSet::decayTime}}},
    {kSustain,            "Sustain",               "",     D::sustain,        C::value,               P::sustainLevel,    1, {{M::ampEnvelope, EnvSet::sustainLevel}}},
    {kRelease,            "Release",               "ms",   D::releaseMs,      C::value,               P::ampReleaseTime,  1, {{M::ampEnvelope, EnvSet::releaseTime}}},
    {kLfo2Mode,           "Lfo 2 Mode",            "",     D::onOffLower,     C::switchAboveHalf,     P::currentValue,    1, {{M::lfo2, LfoSet::retrigger}}},
    {kLfo2Waveform,       "Lfo 2 Waveform",        "",     D::lfoWave,        C::lfoWaveChoice,       P::lfoWaveNumber,   1, {{M::lfo2, LfoSet::waveform}}},
    {kLfo2Speed,          "Lfo 2 Speed",           "Hz",   D::lfoRate,        C::value,               P::lfoRate,         1, {{M::lfo2, LfoSet::speed}}},
    {kDcfLfoDepth,        "Dcf Lfo Depth",         "",     D::plain,          C::value,               P::value,           1, {{M::cutoffMixer, CutoffSet::lfoWeight}}},
    {kVolume,             "Volume",                "dB",   D::decibels,       C::value,               P::levelGain,       1, {{M::outputStage, OutSet::volume}}},
    {kPortamentoOnOff,    "Portamento On/Off",     "",     D::onOffUpper,     C::switchFromHalf,      P::currentValue,    1, {{M::glide, GlideSet::on}}},
    {kPortamentoSpeed,    "Portamento Speed",      "",     D::plain,          C::value,               P::glideAmount,     1, {{M::glide, GlideSet::speed}}},
    {kTriggerMode,        "Trigger Mode",          "",     D::empty,          C::switchAboveHalf,     P::currentValue,    5, {{M::ampEnvelope, EnvSet::triggerMode}, {M::filterEnvelope, EnvSet::triggerMode}, {M::lfo1, LfoSet::triggerMode}, {M::lfo2, LfoSet::triggerMode}, {M::glide, GlideSet::triggerMode}}},
    {kDcfNorm,            "Dcf Norm",              "",     D::empty,          C::switchAboveHalf,     P::value,           1, {{M::filter, DcfSet::normalisation}}},
    {kOsc1PitchBendRange, "Osc 1 PitchBend Range", "",     D::empty,          C::value,               P::bendStep,        1, {{M::pitchMixer1, PitchSet::bendRange}}},
    {kOsc2PitchBendRange, "Osc 2 PitchBend Range", "",     D::empty,          C::value,               P::bendStep,        1, {{M::pitchMixer2, PitchSet::bendRange}}},
    {kOsc3PitchBendRange, "Osc 3 PitchBend Range", "",     D::empty,          C::value,               P::bendStep,        1, {{M::pitchMixer3, PitchSet::bendRange}}},
    {kPitchBendCutoff,    "PtichBend Cuttof",      "",     D::empty,          C::value,               P::centred,         1, {{M::cutoffMixer, CutoffSet::bendWeight}}},
    {kOsc1ModWheel,       "Osc 1 Mod Wheel",       "",     D::empty,          C::value,               P::hundred,         1, {{M::pitchMixer1, PitchSet::wheelDepth}}},
    {kOsc2ModWheel,       "Osc 2 Mod Wheel",       "",     D::empty,          C::value,               P::hundred,         1, {{M::pitchMixer2, PitchSet::wheelDepth}}},
    {kOsc3ModWheel,       "Osc 3 Mod Wheel",       "",     D::empty,          C::value,               P::hundred,         1, {{M::pitchMixer3, PitchSet::wheelDepth}}},
    {kModWheelCutoff,     "Mod Wheel Cutoff",      "",     D::empty,          C::value,               P::centred,         1, {{M::cutoffMixer, CutoffSet::wheelWeight}}},
    // Read by the MIDI intake from the current value; no module holds it.
    {kVelocityCurve,      "Velocity Curve",        "",     D::empty,          C::velocityCurveChoice, P::none,            0, {}},
    {kVelocityCutoff,     "Velocity Cutoff",       "",     D::empty,          C::value,               P::centred,         1, {{M::cutoffMixer, CutoffSet::velocityWeight}}},
    {kVersionPlaceholder, "",                      "",     D::empty,          C::placeholder,         P::none,            0, {}},
};
// clang-format on

constexpr bool rowsInParameterOrder() {
    // The functions below use a parameter's index directly as its row number and do not search by
    // id. Swapping two rows would give both parameters the other's name, text and targets, so the
    // build stops instead.
    for (std::int32_t index = 0; index < kNumParameters; ++index)
        if (kCatalogue[index].id != index)
            return false;
    return true;
}
static_assert(sizeof kCatalogue / sizeof kCatalogue[0] == kNumParameters, "one row per parameter");
static_assert(rowsInParameterOrder(), "row i describes parameter i");

// Looks at the first targetCount entries of each row. The entries after them are default ones
// whose flag is false, and including them would fail a correct table.
constexpr bool targetsAreSettingsOfTheirModules() {
    for (const ParameterRow& row : kCatalogue)
        for (int t = 0; t < row.targetCount; ++t)
            if (!row.targets[t].settingOfModule)
                return false;
    return true;
}
static_assert(targetsAreSettingsOfTheirModules(), "a target names a setting of its module");

// Natural logarithms of the bases of the exponential mappings.
const double kLn4999 = std::log(4999.0);     // attack: 1 ms .. 4.999 s
const double kLn799 = std::log(799.0);       // decay: 5 ms .. 3.995 s
const double kLn599 = std::log(599.0);       // release: 5 ms .. 2.995 s
const double kLn2000 = std::log(2000.0);     // LFO rate: 0.01 .. 20 Hz
// With this factor the glide mapping 0.1 * 11^v - 0.1 gives 0.1 - 0.1 = 0 at v = 0 and 1.1 - 0.1 =
// 1 at v = 1.
constexpr double kLn11 = 2.3978952727983707; // glide amount: 0 .. 1

// -30 dB: the level gain at v = 0, given to nine decimals.
constexpr double kLevelFloor = 0.031622776;

// The engine keeps rendering this many release times after the last note-off: the release
// falls tenfold per release time, so 10^-4.8 (about -96 dB) is left when it stops.
constexpr double kTailReleaseTimes = 4.8;

// The guard for indices that come from outside. It accepts kVersionPlaceholder, the last index, so
// functions that treat that one differently test for it themselves.
bool validIndex(std::int32_t index) {
    return index >= 0 && index < kNumParameters;
}

// Whole semitones: halves round down, so a value a hair below a semitone plays that semitone.
double semitoneStep(double v) {
    // Maps 0 to 1 onto -24 to +24. Narrowing to float before the floor absorbs tiny double errors,
    // so a product that lands just beside a whole or half step is judged as that step.
    const float t = static_cast<float>((v - 0.5) * 48.0);
    const double s = std::floor(t);
    // The fraction is measured up from the floor, which also works below zero: v = 0.49 gives
    // -0.48, floor -1, fraction 0.52, so 0. At exactly half, as with 0.5, the floor is kept.
    return t - s > 0.5 ? s + 1.0 : s;
}

// Seconds of release: 5 ms at v = 0, about 122 ms at 0.5 and 2.995 s at 1. The engine mapping and
// both tail calculations call this one function, so a change to the curve moves the sound and the
// tail together.
double releaseTime(double v) {
    return 0.005 * std::exp(v * kLn599);
}

// Expects v already passed through effectiveParameterValue. The two half rules differ at exactly
// 0.5, where switchAboveHalf gives 0 and switchFromHalf gives 1, so exchanging them changes what a
// stored 0.5 means.
float switchedValue(Current rule, double v) {
    switch (rule) {
    case Current::value:
        return static_cast<float>(v);
    case Current::switchAboveHalf:
        return v > 0.5 ? 1.0f : 0.0f;
    case Current::switchFromHalf:
        return v >= 0.5 ? 1.0f : 0.0f;
    case Current::lfoWaveChoice:
        // The limits lie halfway between the steps, so v goes to the nearest one and a tie goes
        // up: 0.3 becomes 0.25 and 0.375 becomes 0.5. mappedValue relies on these exact quarters
        // to number the waveforms.
        if (v < 0.125)
            return 0.0f;
        if (v < 0.375)
            return 0.25f;
        if (v < 0.625)
            return 0.5f;
        if (v < 0.875)
            return 0.75f;
        return 1.0f;
    case Current::velocityCurveChoice:
        // Splits the range roughly into thirds, with the results at 0, 0.5 and 1: 0.4 lies between
        // 0.33 and 0.67 and becomes 0.5.
        if (v < 0.33)
            return 0.0f;
        if (v < 0.67)
            return 0.5f;
        return 1.0f;
    // Both callers return before asking about the version placeholder, so this case is here to
    // complete the switch.
    case Current::placeholder:
        break;
    }
    return 0.0f;
}

// v is the limited input in double precision and current is the result of switchedValue for the
// same input. Most mappings use v; currentValue and lfoWaveNumber use the switched step. Input
// outside 0 to 1 is not clamped here, so the ranges given at the Mapping names hold for v from 0
// to 1.
double mappedValue(Mapping mapping, double v, float current) {
    switch (mapping) {
    case Mapping::none:
    case Mapping::value:
        return v;
    case Mapping::currentValue:
        return current;
    case Mapping::half:
        return 0.5 * v;
    case Mapping::hundred:
        return 100.0 * v;
    // Drops the fraction of a cent, unlike the case above: v = 0.555 gives 55 here and 55.5 there.
    case Mapping::wholeHundred:
        return std::floor(100.0 * v);
    // The exponent 1.8 * v spans 36 dB above the floor of -30 dB. Unity gain lies at v = 5/6,
    // where 10^1.5 * 0.0316 is about 1; v = 1 gives about 1.995, or +6 dB.
    case Mapping::levelGain:
        return std::pow(10.0, 1.8 * v) * kLevelFloor;
    case Mapping::semitoneStep:
        return semitoneStep(v);
    // Floors without rounding to the nearest, from -50 to +50: v = 0.496 is -0.4 and gives -1
    // cent.
    case Mapping::centStep:
        return std::floor((v - 0.5) * 100.0);
    // The bend range snaps to whole semitones first and is then expressed in cents: v = 0.75 is 12
    // semitones, so 1200. Values below 0.5 give a negative range, which bends the other way.
    case Mapping::bendStep:
        return semitoneStep(v) * 100.0;
    case Mapping::attackTime:
        return 0.001 * std::exp(v * kLn4999);
    case Mapping::decayTime:
        return 0.005 * std::exp(v * kLn799);
    case Mapping::releaseTime:
    case Mapping::ampReleaseTime:
        return releaseTime(v);
    case Mapping::sustainLevel:
        return 0.898 * v + 0.002;
    // Equal knob travel multiplies the rate by an equal factor. The middle, v = 0.5, gives 0.01 *
    // sqrt(2000), about 0.447 Hz.
    case Mapping::lfoRate:
        return 0.01 * std::exp(v * kLn2000);
    case Mapping::glideAmount:
        return 0.1 * std::exp(v * kLn11) - 0.1;
    case Mapping::lfoWaveNumber:
        return 4.0 * current; // the choice steps 0, 0.25 .. 1 number the waveforms 0 .. 4
    // Puts zero at the middle of the range, with negative depth below it: v = 0.25 gives -0.5.
    case Mapping::envelopeDepth:
        return 2.0 * (v - 0.5);
    case Mapping::centred:
        return v - 0.5;
    }
    return 0.0;
}

// r seconds of release at `rate` frames per second, as a whole number of frames (toward zero).
std::int32_t tailFrames(double r, float rate) {
    // For the shortest release, 0.005 s at 44100 frames per second, this is 220.5 * 4.8 = 1058.4,
    // returned as 1058.
    const double frames = r * static_cast<double>(rate) * kTailReleaseTimes;
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, where
    // converting it to an integer is undefined behaviour.
    if (std::isnan(frames))
        return 0;
    // The limits of a 32-bit integer are exact in double, so comparing before the cast keeps the
    // conversion within range. Very long tails stay at the largest count and do not wrap to a
    // negative one.
    if (frames >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (frames <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(frames);
}

// Copies as much as fits and terminates the result when there is room for at least one character.
// With capacity 4, "Pulse" becomes "Pul" and the terminator.
void copyText(char* text, std::size_t capacity, const char* source) {
    // With no room even for the terminator, nothing is written. Without this return, capacity - 1
    // would wrap to a huge size and the copy would overrun the buffer.
    if (capacity == 0)
        return;
    const std::size_t length = std::min(std::strlen(source), capacity - 1);
    std::memcpy(text, source, length);
    text[length] = 0;
}

// format must contain exactly one conversion, and it must take a double. The decimal sign follows
// the C locale, which is why readNumber accepts a comma as well.
void formatNumber(char* text, std::size_t capacity, const char* format, double x) {
    if (capacity == 0)
        return;
    std::snprintf(text, capacity, format, x);
}

} // namespace

// Makes a host value usable by the mappings. It limits to plus or minus kValueLimit, not to 0 to
// 1, and infinities end at those limits.
float effectiveParameterValue(float v) {
    // fmin and fmax ignore a NaN operand, so without this test NaN would come out as kValueLimit
    // instead of 0.
    if (std::isnan(v))
        return 0.0f;
    const double limited = std::fmax(-kValueLimit, std::fmin(kValueLimit, static_cast<double>(v)));
    return static_cast<float>(limited);
}

// Updates the stored value by the same rule as applyParameter but sends nothing to the engine and
// leaves sleepThreshold alone. After using it, the engine still holds its earlier settings until
// applyParameter is called.
void deriveCurrentValue(std::int32_t index, float v, ParameterState& state) {
    if (!validIndex(index) || index == kVersionPlaceholder)
        return;
    state.current[index] = switchedValue(kCatalogue[index].current, effectiveParameterValue(v));
}

// Carries one parameter change through to the engine. engineSampleRate matters for the amplifier
// release alone, where it converts the tail to frames; sleepThreshold is therefore tied to the
// rate given at that call and has to be computed again when the rate changes.
void applyParameter(std::int32_t index, float v, ParameterState& state, ModuleSettings& engine,
                    float engineSampleRate) {
    if (!validIndex(index) || index == kVersionPlaceholder)
        return;
    const ParameterRow& row = kCatalogue[index];
    // Kept in double so that the exponential mappings are calculated in full precision and rounded
    // to float once, at the end.
    const double value = effectiveParameterValue(v);
    const float current = switchedValue(row.current, value);
    state.current[index] = current;
    // The tail is counted from the time in double precision, before it is rounded for the module.
    if (row.mapping == Mapping::ampReleaseTime)
        state.sleepThreshold = tailFrames(releaseTime(value), engineSampleRate);
    // This return comes after the store on purpose: kVelocityCurve has no module, and its stored
    // current value is the one place its setting exists.
    if (row.targetCount == 0)
        return;
    // Calculated once for the row, so the five modules behind kTriggerMode receive the identical
    // value.
    const float engineValue = static_cast<float>(mappedValue(row.mapping, value, current));
    for (int t = 0; t < row.targetCount; ++t)
        engine.setModuleValue(row.targets[t].module, row.targets[t].index, engineValue);
}

// Answers the switched value, so a host that sets a switch to 0.7 reads back 1.
float currentParameterValue(const ParameterState& state, std::int32_t index) {
    // Tested before validIndex because the placeholder is itself a valid index. The setters above
    // skip it, so its slot in the state holds nothing they wrote.
    if (index == kVersionPlaceholder)
        return kVersionPlaceholderValue;
    return validIndex(index) ? state.current[index].load() : 0.0f;
}

// An index out of range gives an empty name, cut or terminated like any other text.
void parameterName(std::int32_t index, char* text, std::size_t capacity) {
    copyText(text, capacity, validIndex(index) ? kCatalogue[index].name : "");
}

void parameterLabel(std::int32_t index, char* text, std::size_t capacity) {
    copyText(text, capacity, validIndex(index) ? kCatalogue[index].label : "");
}

// Writes the value text without the unit, which parameterLabel supplies separately. Text longer
// than the buffer is cut, and a capacity of zero leaves it untouched.
void parameterDisplay(const ParameterState& state, std::int32_t index, char* text,
                      std::size_t capacity) {
    if (!validIndex(index)) {
        copyText(text, capacity, "");
        return;
    }
    // The current value is finite (effectiveParameterValue); the texts never convert it to an
    // integer, and snprintf cuts what does not fit.
    const double c = state.current[index];
    switch (kCatalogue[index].display) {
    case Display::empty:
        copyText(text, capacity, "");
        break;
    case Display::oscillatorWave:
        copyText(text, capacity, c > 0.5 ? "Pulse" : "Saw");
        break;
    case Display::pulseWidth:
        // The cycle share runs from 5.0 at c = 0 to 95.0 at c = 1, with 50.0 in the middle.
        formatNumber(text, capacity, "%0.1f", 90.0 * c + 5.0);
        break;
    case Display::semitones:
        // At c = 0.52 the product is 0.96, so the text says 0 while semitoneStep sends 1.
        // parameterValueFromText chooses its values so that typed steps avoid this difference.
        formatNumber(text, capacity, "%.0f", std::floor((c - 0.5) * 48.0));
        break;
    case Display::cents:
        formatNumber(text, capacity, "%.0f", std::floor((c - 0.5) * 100.0));
        break;
    case Display::decibels:
        // Shows -58.0 at c = 0, where the gain sent is -30 dB, and 6.0 at c = 1, where the two
        // meet.
        formatNumber(text, capacity, "%.1f", 64.0 * c - 58.0);
        break;
    case Display::onOffUpper:
        // The rows with this display are stored through switchFromHalf as exactly 0 or 1, so the
        // comparison with zero is exact.
        copyText(text, capacity, c == 0.0 ? "Off" : "On");
        break;
    case Display::onOffLower:
        copyText(text, capacity, c < 0.5 ? "off" : "on");
        break;
    case Display::lfoWave:
        // The limits fall between the stored quarter steps, so each step meets its own name: 0.25
        // is above 0.2 and at most 0.4, which gives "Saw".
        copyText(text, capacity,
                 c <= 0.2   ? "Sin"
                 : c <= 0.4 ? "Saw"
                 : c <= 0.6 ? "Tri"
                 : c <= 0.8 ? "Sqr"
                            : "Rnd");
        break;
    case Display::lfoRate:
        // The same formula as the engine mapping, so this text is the actual rate: c = 0.5 shows
        // 0.4472. Change both together, and the logarithm in parameterValueFromText with them.
        formatNumber(text, capacity, "%.4f", 0.01 * std::exp(c * kLn2000));
        break;
    case Display::plain:
        formatNumber(text, capacity, "%.2f", c);
        break;
    case Display::filterType:
        copyText(text, capacity, c > 0.5 ? "HP" : "LP");
        break;
    case Display::attackMs:
        // A straight line over the knob's travel: c = 0.5 shows 2500.50 ms, whereas the
        // exponential mapping sends about 0.071 s.
        formatNumber(text, capacity, "%.2f", (4.999 * c + 0.001) * 1000.0);
        break;
    case Display::decayMs:
        formatNumber(text, capacity, "%.2f", (3.995 * c + 0.005) * 1000.0);
        break;
    case Display::releaseMs:
        formatNumber(text, capacity, "%.2f", (2.995 * c + 0.005) * 1000.0);
        break;
    case Display::sustain:
        formatNumber(text, capacity, "%.2f", 0.898 * c + 0.002);
        break;
    }
}

// Counts positions, not the intervals between them: 2 for a switch, 5 for the LFO waveforms, and 0
// for a continuous parameter or a bad index. The stepCount of VST 3 counts intervals, one fewer,
// so the two are not interchangeable.
std::int32_t parameterStepCount(std::int32_t index) {
    if (!validIndex(index))
        return 0;
    switch (kCatalogue[index].current) {
    case Current::switchAboveHalf:
    case Current::switchFromHalf:
        return 2;
    case Current::lfoWaveChoice:
        return 5;
    case Current::velocityCurveChoice:
        return 3;
    case Current::value:
    case Current::placeholder:
        break;
    }
    return 0;
}

namespace {

// Compares without regard to case. a need not end at length, since it may point into a longer
// text; requiring equal lengths first makes this a whole-word match, so "Sawtooth" is not "Saw".
bool sameWord(const char* a, std::size_t length, const char* word) {
    if (std::strlen(word) != length)
        return false;
    // The casts matter because tolower has undefined behaviour for negative values, which a plain
    // char holds for bytes above 127 where char is signed.
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The position of the text among the words (null-terminated list), or -1.
int wordPosition(const char* text, std::size_t length, const char* const* words) {
    for (int i = 0; words[i]; ++i)
        if (sameWord(text, length, words[i]))
            return i;
    return -1;
}

// A decimal number filling the whole text, with a point or (as printf writes it in some locales)
// a comma. False for anything else, infinities and NaN included.
bool readNumber(const char* text, std::size_t length, double& x) {
    // Scratch copy in which the comma can be replaced. It needs no terminator, as from_chars is
    // given the end; text of 64 characters or more is refused.
    char digits[64];
    if (length == 0 || length >= sizeof digits)
        return false;
    // The comma is a decimal sign here, not a thousands separator: "1,5" reads as 1.5 and "1,000"
    // as 1. "1,000.5" ends up with two points and is refused.
    for (std::size_t i = 0; i < length; ++i)
        digits[i] = text[i] == ',' ? '.' : text[i];
    // from_chars accepts a leading minus but not a plus, so a plus is stepped over.
    const char* begin = digits[0] == '+' ? digits + 1 : digits;
    const auto result = std::from_chars(begin, digits + length, x);
    // Each condition refuses something different: the error code catches text without a number and
    // overflow, the end pointer catches leftovers as in "12x", and isfinite catches the "inf" and
    // "nan" that from_chars itself accepts.
    return result.ec == std::errc() && result.ptr == digits + length && std::isfinite(x);
}

} // namespace

// The reverse of parameterDisplay, returning the 0 to 1 value to set. It works in two passes over
// the row's display: the first recognises a word or a number, the second undoes the number's
// formula. On false, value is left as it was.
bool parameterValueFromText(std::int32_t index, const char* text, float& value) {
    if (!validIndex(index) || !text)
        return false;
    const ParameterRow& row = kCatalogue[index];
    // Spaces around the text, and the unit label after it, are not part of the value.
    const char* begin = text;
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    std::size_t length = std::strlen(begin);
    while (length > 0 && (begin[length - 1] == ' ' || begin[length - 1] == '\t'))
        --length;
    const std::size_t labelLength = std::strlen(row.label);
    // The label matches in any case, so "-6 db" loses its unit and then the space, leaving "-6".
    // Text made of the label alone shrinks to nothing and is refused by readNumber.
    if (labelLength > 0 && length >= labelLength &&
        sameWord(begin + length - labelLength, labelLength, row.label)) {
        length -= labelLength;
        while (length > 0 && begin[length - 1] == ' ')
            --length;
    }

    // The order of the words in these lists is their meaning: the position becomes the value, 0 or
    // 1 for the two-word lists and quarters for the LFO waveforms. It must agree with the
    // comparisons in parameterDisplay.
    static const char* const kWaves[] = {"Saw", "Pulse", nullptr};
    static const char* const kOnOff[] = {"Off", "On", nullptr};
    static const char* const kFilterTypes[] = {"LP", "HP", nullptr};
    static const char* const kLfoWaves[] = {"Sin", "Saw", "Tri", "Sqr", "Rnd", nullptr};
    int position = -1;
    double x = 0.0;
    double c = 0.0;
    switch (row.display) {
    case Display::empty:
        return false;
    case Display::oscillatorWave:
        position = wordPosition(begin, length, kWaves);
        c = position;
        break;
    case Display::onOffUpper:
    case Display::onOffLower:
        position = wordPosition(begin, length, kOnOff);
        c = position;
        break;
    case Display::filterType:
        position = wordPosition(begin, length, kFilterTypes);
        c = position;
        break;
    case Display::lfoWave:
        position = wordPosition(begin, length, kLfoWaves);
        // Turns the position into the stored step: "Sqr" is at 3 and gives 0.75. An unknown word
        // gives a negative c, which the position test below discards.
        c = 0.25 * position;
        break;
    default:
        if (!readNumber(begin, length, x))
            return false;
        // Marks the number as accepted, since the test after the switch is shared with the word
        // lists, where -1 means no match.
        position = 0;
        break;
    }
    if (position < 0)
        return false;

    // Only numeric displays need work here. For words, c is already final and the default case
    // leaves it alone.
    switch (row.display) {
    case Display::pulseWidth:
        c = (x - 5.0) / 90.0;
        break;
    // Whole steps, a quarter step above the step's floor: both the text's floor and the
    // engine's rounding give the step typed.
    case Display::semitones:
        // Typing 7 gives c = 0.5 + 7.25 / 48, about 0.651, which multiplies back to 7.25: its
        // floor is 7 and its fraction is under a half. Typing -3 gives -2.75, whose floor is again
        // -3. At 24 the quarter goes past the end and the clamp below returns 1, still 24.
        c = 0.5 + (std::round(x) + 0.25) / 48.0;
        break;
    case Display::cents:
        // The quarter protects the floor used by both the text and centStep: a c aimed exactly at
        // a whole cent could fall just under it when rounded to float and show one cent less.
        c = 0.5 + (std::round(x) + 0.25) / 100.0;
        break;
    case Display::decibels:
        c = (x + 58.0) / 64.0;
        break;
    case Display::lfoRate:
        // The logarithm has no finite value at or below zero, so such a rate is refused. A
        // positive rate under 0.01 Hz is accepted and ends at 0 through the clamp.
        if (x <= 0.0)
            return false;
        c = std::log(x / 0.01) / kLn2000;
        break;
    case Display::plain:
        c = x;
        break;
    case Display::attackMs:
        // Undoes the straight line of the text, not the engine's curve: 2500.5 ms gives 2.4995 /
        // 4.999 = 0.5, which displays as 2500.50 again.
        c = (x / 1000.0 - 0.001) / 4.999;
        break;
    case Display::decayMs:
        c = (x / 1000.0 - 0.005) / 3.995;
        break;
    case Display::releaseMs:
        c = (x / 1000.0 - 0.005) / 2.995;
        break;
    case Display::sustain:
        c = (x - 0.002) / 0.898;
        break;
    default:
        break;
    }
    // Numbers beyond the range are accepted and moved to the nearest end: a pulse width of 200
    // gives 195 / 90, about 2.17, and returns 1.
    value = static_cast<float>(std::clamp(c, 0.0, 1.0));
    return true;
}

// Gives the tail for a release value without touching any state, by the same steps that
// applyParameter uses for sleepThreshold. At 44100 frames per second, v = 0 gives 1058 frames and
// v = 1 about 634,000, or 14.4 seconds.
std::int32_t releaseTailFrames(float v, float sampleRate) {
    return tailFrames(releaseTime(effectiveParameterValue(v)), sampleRate);
}

} // namespace talvo
