/*
 * Checks how a normalised parameter value becomes module settings, a value to read back and a
 * display text. Tests send an index and a value through applyParameter, which updates a
 * ParameterState and calls the modules of a RecordingEngine; the state is then queried and the
 * recorded calls are compared in order. A table of worked cases covers ordinary values, and
 * separate tests cover the release tail, names and labels, unused indices, text lengths,
 * non-finite input and truncation. Expected gains and times come from formulas written separately
 * here, so an error in the catalogue's own formulas is not repeated in the expectation.
 */
#include "params/parameters.h"
#include "recording_engine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace talvo {
namespace {

using test::ModuleCall;
using test::RecordingEngine;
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

// Used where the rate is not itself under test. The release tail depends on it, so the tests of
// the tail also pass rates of their own.
constexpr float kRate = 44100.0f;

// Returns the text as a caller with the given capacity would see it. The capacity must be from 1
// to 64: at 0 nothing is written, so there would be no terminator to end the string.
std::string display(const ParameterState& state, int index,
                    std::size_t capacity = kParameterTextCapacity) {
    char text[64];
    // Filling with a visible character first means that a missing or late terminator shows up as
    // trailing x's, which a zeroed buffer would hide.
    std::memset(text, 'x', sizeof text);
    parameterDisplay(state, index, text, capacity);
    return std::string(text);
}

// Uses the full name capacity, so a name too long for it comes back cut and fails an exact
// comparison. An index without a name gives an empty string.
std::string name(int index) {
    char text[kParameterNameCapacity];
    std::memset(text, 'x', sizeof text);
    parameterName(index, text, sizeof text);
    return text;
}

// Labels share the text capacity, not the name capacity. A parameter without a unit gives an empty
// string.
std::string label(int index) {
    char text[kParameterTextCapacity];
    std::memset(text, 'x', sizeof text);
    parameterLabel(index, text, sizeof text);
    return text;
}

// Independent forms of the mappings (powers where the catalogue uses exponentials).
float levelGain(double v) {
    return static_cast<float>(std::pow(10.0, 1.8 * v) * 0.031622776);
}
float attackTime(double v) {
    return static_cast<float>(0.001 * std::pow(4999.0, v));
}
// Seconds, from 0.005 to 3.995. The text is 5 + 3995 v milliseconds, so v = 0.617004 displays as
// 2469.93.
float decayTime(double v) {
    return static_cast<float>(0.005 * std::pow(799.0, v));
}
// Seconds, from 0.005 to 2.995. The text is 5 + 2995 v milliseconds, which reaches 3000.00 at v =
// 1.
float releaseTime(double v) {
    return static_cast<float>(0.005 * std::pow(599.0, v));
}

// One row of the table: apply v to index, then expect the other three fields. Each row runs on a
// new state and engine, so rows do not depend on their order.
struct Case {
    int index;
    float v;
    // Differs from v where the catalogue stores a step: a waveform sent as 0.7 reads back as 0.75.
    float current;    // what getParameter answers afterwards
    const char* text; // the display text
    // The complete list of module calls in order. An empty list states that no module may be
    // called.
    std::vector<ModuleCall> sent;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. Without
// it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << "index " << c.index << " v " << c.v;
}

class Catalogue : public ::testing::TestWithParam<Case> {};

// Applies one row and checks the value, the text and the calls. Floats are compared within a few
// units in the last place, as the expected values are computed by other formulas.
TEST_P(Catalogue, SetsCurrentValueTextAndModules) {
    const Case& c = GetParam();
    ParameterState state;
    RecordingEngine engine;
    applyParameter(c.index, c.v, state, engine, kRate);
    EXPECT_FLOAT_EQ(currentParameterValue(state, c.index), c.current);
    EXPECT_EQ(display(state, c.index), c.text);
    // Must stop the test on a mismatch, because the loop below indexes both lists up to the
    // expected count.
    ASSERT_EQ(engine.calls.size(), c.sent.size());
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
        EXPECT_EQ(engine.calls[i].module, c.sent[i].module) << "call " << i;
        EXPECT_EQ(engine.calls[i].index, c.sent[i].index) << "call " << i;
        EXPECT_FLOAT_EQ(engine.calls[i].value, c.sent[i].value) << "call " << i;
    }
}

// Most rows follow a linear or banded rule. Transpose is 48 v - 24: v = 0.645833 gives 6.99998,
// which rounds to step 7 for the module but floors to "6" in the text. LFO waveforms round 4 v,
// halves upwards: 0.125 gives 0.5, so step 1, read back as 0.25, while 0.124 stays at step 0. Bend
// range is 4800 v - 2400, so 0.520833 gives 99.998 and is sent as 100 cents. Cases on either side
// of a threshold are paired, since some switches turn on at 0.5 and others only above it.
INSTANTIATE_TEST_SUITE_P(
    WorkedCases, Catalogue,
    ::testing::Values(
        // switches: above half vs from half
        Case{kOsc1Waveform, 0.7f, 1.0f, "Pulse", {{M::osc1, OscSet::waveform, 1.0f}}},
        Case{kOsc1Waveform, 0.5f, 0.0f, "Saw", {{M::osc1, OscSet::waveform, 0.0f}}},
        Case{kOsc1OnOff, 0.5f, 1.0f, "On", {{M::mixer, MixSet::osc1On, 1.0f}}},
        Case{kOsc1OnOff, 0.49f, 0.0f, "Off", {{M::mixer, MixSet::osc1On, 0.0f}}},
        Case{kOsc2OnOff, 1.0f, 1.0f, "On", {{M::mixer, MixSet::osc2On, 1.0f}}},
        Case{kOsc3OnOff, 0.5f, 1.0f, "On", {{M::mixer, MixSet::osc3On, 1.0f}}},
        Case{kNoiseOnOff, 0.2f, 0.0f, "Off", {{M::mixer, MixSet::noiseOn, 0.0f}}},
        Case{kPortamentoOnOff, 0.5f, 1.0f, "On", {{M::glide, GlideSet::on, 1.0f}}},
        Case{kLfo1Mode, 0.6f, 1.0f, "on", {{M::lfo1, LfoSet::retrigger, 1.0f}}},
        Case{kLfo2Mode, 0.5f, 0.0f, "off", {{M::lfo2, LfoSet::retrigger, 0.0f}}},
        // the filter gets v and switches on its side
        Case{kDcfType, 0.7f, 1.0f, "HP", {{M::filter, DcfSet::type, 0.7f}}},
        Case{kDcfType, 0.5f, 0.0f, "LP", {{M::filter, DcfSet::type, 0.5f}}},
        Case{kDcfNorm, 0.3f, 0.0f, "", {{M::filter, DcfSet::normalisation, 0.3f}}},
        Case{kDcfNorm, 0.51f, 1.0f, "", {{M::filter, DcfSet::normalisation, 0.51f}}},
        // LFO waveform bands
        Case{kLfo1Waveform, 0.0f, 0.0f, "Sin", {{M::lfo1, LfoSet::waveform, 0.0f}}},
        Case{kLfo1Waveform, 0.124f, 0.0f, "Sin", {{M::lfo1, LfoSet::waveform, 0.0f}}},
        Case{kLfo1Waveform, 0.125f, 0.25f, "Saw", {{M::lfo1, LfoSet::waveform, 1.0f}}},
        Case{kLfo1Waveform, 0.5f, 0.5f, "Tri", {{M::lfo1, LfoSet::waveform, 2.0f}}},
        Case{kLfo2Waveform, 0.7f, 0.75f, "Sqr", {{M::lfo2, LfoSet::waveform, 3.0f}}},
        Case{kLfo2Waveform, 0.875f, 1.0f, "Rnd", {{M::lfo2, LfoSet::waveform, 4.0f}}},
        Case{kLfo1Waveform, 1.0f, 1.0f, "Rnd", {{M::lfo1, LfoSet::waveform, 4.0f}}},
        // transpose: the step rounds, the text floors
        Case{kOsc1Transpose, 0.0f, 0.0f, "-24", {{M::osc1, OscSet::transpose, -24.0f}}},
        Case{kOsc1Transpose, 1.0f, 1.0f, "24", {{M::osc1, OscSet::transpose, 24.0f}}},
        Case{kOsc2Transpose, 0.645833f, 0.645833f, "6", {{M::osc2, OscSet::transpose, 7.0f}}},
        Case{kOsc3Transpose, 0.895833f, 0.895833f, "18", {{M::osc3, OscSet::transpose, 19.0f}}},
        Case{kOsc1Transpose, 0.25f, 0.25f, "-12", {{M::osc1, OscSet::transpose, -12.0f}}},
        // fine tune
        Case{kOsc1FineTune, 1.0f, 1.0f, "50", {{M::osc1, OscSet::fineTune, 50.0f}}},
        Case{kOsc3FineTune, 0.0f, 0.0f, "-50", {{M::osc3, OscSet::fineTune, -50.0f}}},
        Case{kOsc2FineTune, 0.58875f, 0.58875f, "8", {{M::osc2, OscSet::fineTune, 8.0f}}},
        // levels: the text is the knob's scale, the gain is 10^(1.8 v) of -30 dB
        Case{kOsc1Level, 0.0f, 0.0f, "-58.0", {{M::mixer, MixSet::osc1Level, 0.031622776f}}},
        Case{kVolume, 1.0f, 1.0f, "6.0", {{M::outputStage, OutSet::volume, levelGain(1.0)}}},
        Case{kOsc2Level, 0.7f, 0.7f, "-13.2", {{M::mixer, MixSet::osc2Level, levelGain(0.7f)}}},
        Case{kNoiseLevel, 0.5f, 0.5f, "-26.0", {{M::mixer, MixSet::noiseLevel, levelGain(0.5)}}},
        Case{kOsc3Level, 0.25f, 0.25f, "-42.0", {{M::mixer, MixSet::osc3Level, levelGain(0.25)}}},
        Case{kOsc1Pulsewidth, 0.6f, 0.6f, "59.0", {{M::osc1, OscSet::pulseWidth, 0.6f}}},
        // times: exponential to the module, linear milliseconds in the text
        Case{kAttack,
             0.5f,
             0.5f,
             "2500.50",
             {{M::ampEnvelope, EnvSet::attackTime, attackTime(0.5)}}},
        Case{kDcfAttack, 1.0f, 1.0f, "5000.00", {{M::filterEnvelope, EnvSet::attackTime, 4.999f}}},
        Case{kDcfDecay, 0.0f, 0.0f, "5.00", {{M::filterEnvelope, EnvSet::decayTime, 0.005f}}},
        Case{kDecay,
             0.617004f,
             0.617004f,
             "2469.93",
             {{M::ampEnvelope, EnvSet::decayTime, decayTime(0.617004f)}}},
        Case{
            kDcfRelease, 1.0f, 1.0f, "3000.00", {{M::filterEnvelope, EnvSet::releaseTime, 2.995f}}},
        Case{kDcfSustain, 1.0f, 1.0f, "0.90", {{M::filterEnvelope, EnvSet::sustainLevel, 0.9f}}},
        Case{kSustain, 0.0f, 0.0f, "0.00", {{M::ampEnvelope, EnvSet::sustainLevel, 0.002f}}},
        // LFOs
        Case{kLfo1Speed, 1.0f, 1.0f, "20.0000", {{M::lfo1, LfoSet::speed, 20.0f}}},
        Case{kLfo2Speed, 0.0f, 0.0f, "0.0100", {{M::lfo2, LfoSet::speed, 0.01f}}},
        Case{kOsc1LfoPwm, 1.0f, 1.0f, "1.00", {{M::gain1, GainSet::gain, 0.5f}}},
        Case{kOsc3LfoPwm, 0.3f, 0.3f, "0.30", {{M::gain3, GainSet::gain, 0.15f}}},
        Case{kOsc1LfoMod,
             0.159f,
             0.159f,
             "0.16",
             {{M::pitchMixer1, PitchSet::lfoDepth, 15.9f}}}, // unrounded cents
        Case{kOsc2LfoMod,
             0.159f,
             0.159f,
             "0.16",
             {{M::pitchMixer2, PitchSet::lfoDepth, 15.0f}}}, // whole cents
        Case{kOsc3LfoMod, 0.999f, 0.999f, "1.00", {{M::pitchMixer3, PitchSet::lfoDepth, 99.0f}}},
        // filter and cutoff modulation
        Case{kCutoffFrequency,
             0.458111f,
             0.458111f,
             "0.46",
             {{M::filter, DcfSet::cutoff, 0.458111f}}},
        Case{kQ, 0.25f, 0.25f, "0.25", {{M::filter, DcfSet::resonance, 0.25f}}},
        Case{kDcfEnvDepth,
             0.25f,
             0.25f,
             "0.25",
             {{M::cutoffMixer, CutoffSet::envelopeWeight, -0.5f}}},
        Case{kDcfLfoDepth, 0.2f, 0.2f, "0.20", {{M::cutoffMixer, CutoffSet::lfoWeight, 0.2f}}},
        Case{kPitchBendCutoff, 0.0f, 0.0f, "", {{M::cutoffMixer, CutoffSet::bendWeight, -0.5f}}},
        Case{kModWheelCutoff, 1.0f, 1.0f, "", {{M::cutoffMixer, CutoffSet::wheelWeight, 0.5f}}},
        Case{kVelocityCutoff, 0.6f, 0.6f, "", {{M::cutoffMixer, CutoffSet::velocityWeight, 0.1f}}},
        // portamento, bend and wheel
        Case{kPortamentoSpeed, 1.0f, 1.0f, "1.00", {{M::glide, GlideSet::speed, 1.0f}}},
        Case{kPortamentoSpeed, 0.0f, 0.0f, "0.00", {{M::glide, GlideSet::speed, 0.0f}}},
        Case{kOsc1PitchBendRange, 1.0f, 1.0f, "", {{M::pitchMixer1, PitchSet::bendRange, 2400.0f}}},
        Case{kOsc2PitchBendRange,
             0.520833f,
             0.520833f,
             "",
             {{M::pitchMixer2, PitchSet::bendRange, 100.0f}}},
        Case{
            kOsc3PitchBendRange, 0.0f, 0.0f, "", {{M::pitchMixer3, PitchSet::bendRange, -2400.0f}}},
        Case{kOsc1ModWheel,
             0.19906f,
             0.19906f,
             "",
             {{M::pitchMixer1, PitchSet::wheelDepth, 19.906f}}},
        Case{kOsc3ModWheel, 1.0f, 1.0f, "", {{M::pitchMixer3, PitchSet::wheelDepth, 100.0f}}},
        // trigger mode: five flags, in this order
        Case{kTriggerMode,
             0.6f,
             1.0f,
             "",
             {{M::ampEnvelope, EnvSet::triggerMode, 1.0f},
              {M::filterEnvelope, EnvSet::triggerMode, 1.0f},
              {M::lfo1, LfoSet::triggerMode, 1.0f},
              {M::lfo2, LfoSet::triggerMode, 1.0f},
              {M::glide, GlideSet::triggerMode, 1.0f}}},
        Case{kTriggerMode,
             0.5f,
             0.0f,
             "",
             {{M::ampEnvelope, EnvSet::triggerMode, 0.0f},
              {M::filterEnvelope, EnvSet::triggerMode, 0.0f},
              {M::lfo1, LfoSet::triggerMode, 0.0f},
              {M::lfo2, LfoSet::triggerMode, 0.0f},
              {M::glide, GlideSet::triggerMode, 0.0f}}},
        // velocity curve: read by the MIDI intake, no module
        Case{kVelocityCurve, 0.32f, 0.0f, "", {}}, Case{kVelocityCurve, 0.33f, 0.5f, "", {}},
        Case{kVelocityCurve, 0.67f, 1.0f, "", {}},
        // the placeholder and indices outside 0..60
        Case{kVersionPlaceholder, 0.9f, 0.15f, "", {}}, Case{61, 0.5f, 0.0f, "", {}},
        Case{-1, 0.5f, 0.0f, "", {}}));

// Follows one state through several calls to show what moves sleepThreshold and what leaves it
// alone. The calls pile up in the same engine, so later checks index them by position.
TEST(Catalogue, ReleaseSetsTailFromUnroundedTime) {
    ParameterState state;
    RecordingEngine engine;
    applyParameter(kRelease, 0.0f, state, engine, 44100.0f);
    EXPECT_EQ(state.sleepThreshold, 1058); // 0.005 s x 44100 x 4.8 = 1058.4
    ASSERT_EQ(engine.calls.size(), 1u);
    // The exact comparison works here because v = 0 makes the power 1 and leaves the plain 0.005.
    EXPECT_EQ(engine.calls[0], (ModuleCall{M::ampEnvelope, EnvSet::releaseTime, 0.005f}));

    // At 0.743 the time rounded to a float first would give one frame less.
    applyParameter(kRelease, 0.743f, state, engine, 44100.0f);
    // About 0.5789 s x 44100 x 4.8, cut to whole frames. The product lies so near a whole number
    // that the precision of the time decides the result.
    EXPECT_EQ(state.sleepThreshold, 122540);
    EXPECT_FLOAT_EQ(engine.calls[1].value, releaseTime(0.743f));

    // Only "Release" sets it, and with the rate given at the call.
    applyParameter(kDcfRelease, 1.0f, state, engine, 44100.0f);
    // The filter envelope's release leaves the amplifier's tail as it was.
    EXPECT_EQ(state.sleepThreshold, 122540);
    applyParameter(kRelease, 0.0f, state, engine, 96000.0f);
    // 0.005 s x 96000 x 4.8 = 2304. The threshold is worked out when the value is applied, so a
    // new rate takes effect with the next release value.
    EXPECT_EQ(state.sleepThreshold, 2304);
}

// Names and labels are compared letter for letter, so any respelling in the catalogue shows up
// here. The placeholder and the indices just outside the range must give empty strings.
TEST(Catalogue, NamesAndLabels) {
    EXPECT_EQ(name(kOsc1Waveform), "Osc 1 Waveform");
    EXPECT_EQ(name(kLfo1Mode), "Lfo 1 Mode");
    EXPECT_EQ(name(kLfo2Mode), "Lfo 2 Mode");
    EXPECT_EQ(name(kOsc1PitchBendRange), "Osc 1 PitchBend Range");
    EXPECT_EQ(name(kPitchBendCutoff), "PtichBend Cuttof");
    EXPECT_EQ(name(kCutoffFrequency), "CutoffFrequency");
    EXPECT_EQ(name(kVelocityCutoff), "Velocity Cutoff");
    EXPECT_EQ(name(kVersionPlaceholder), "");
    EXPECT_EQ(name(61), "");
    EXPECT_EQ(name(-1), "");
    EXPECT_EQ(label(kOsc1Pulsewidth), "%");
    EXPECT_EQ(label(kOsc1FineTune), "cent");
    EXPECT_EQ(label(kOsc1Level), "dB");
    EXPECT_EQ(label(kLfo1Speed), "Hz");
    EXPECT_EQ(label(kOsc2LfoMod), "cent");
    EXPECT_EQ(label(kCutoffFrequency), "Hz");
    EXPECT_EQ(label(kRelease), "ms");
    EXPECT_EQ(label(kVolume), "dB");
    EXPECT_EQ(label(kOsc1Waveform), "");
    EXPECT_EQ(label(kVersionPlaceholder), "");
    EXPECT_EQ(label(-1), "");
    // 21 is the length of "Osc 1 PitchBend Range"; with its terminator such a name takes 22 bytes.
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_LE(name(index).size(), 21u) << index;
}

// Sends a nonzero value to each unused index, so that a stray store would be visible against the
// zeros of a new state.
TEST(Catalogue, IndexSixtyAndOutsideChangeNothing) {
    ParameterState state;
    RecordingEngine engine;
    applyParameter(kVersionPlaceholder, 0.9f, state, engine, kRate);
    applyParameter(61, 0.9f, state, engine, kRate);
    applyParameter(-1, 0.9f, state, engine, kRate);
    // The lowest int32 catches index checks that would overflow or that test only the upper bound.
    applyParameter(std::numeric_limits<std::int32_t>::min(), 0.9f, state, engine, kRate);
    EXPECT_TRUE(engine.calls.empty());
    for (float value : state.current)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(state.sleepThreshold, 0);
    // The placeholder answers a fixed 0.15, although 0.9 was applied to it and nothing was stored.
    EXPECT_EQ(currentParameterValue(state, kVersionPlaceholder), 0.15f);
    EXPECT_EQ(currentParameterValue(state, std::numeric_limits<std::int32_t>::max()), 0.0f);
    EXPECT_EQ(display(state, kVersionPlaceholder), "");
    EXPECT_EQ(display(state, 61), "");
}

// Sweeps each parameter over 0 to 1 in steps of 1/64, which a float holds exactly. Seven
// characters plus the terminator fill the 8-byte text buffer, as "5000.00" does for the attack.
TEST(Catalogue, TextsOfValuesInRangeFitSevenCharacters) {
    for (int index = 0; index < kNumParameters; ++index) {
        for (int step = 0; step <= 64; ++step) {
            ParameterState state;
            RecordingEngine engine;
            applyParameter(index, step / 64.0f, state, engine, kRate);
            // Far larger than needed, so the length measured is that of the uncut text; the
            // standard buffer would hide an overlong one.
            char wide[256];
            parameterDisplay(state, index, wide, sizeof wide);
            EXPECT_LE(std::strlen(wide), 7u) << index << " at " << step / 64.0f << ": " << wide;
            EXPECT_EQ(display(state, index), wide); // the 8-byte buffer holds it whole
        }
    }
}

// NaN counts as 0; infinities and magnitudes beyond the limit are held at +-10.
TEST(Catalogue, NonFiniteAndHugeValuesStayDefined) {
    const float limit = static_cast<float>(kValueLimit);
    // Besides NaN and the infinities, the list holds the largest finite floats and values just
    // past the limit of 10, so both an overflow in the formulas and an off-by-a-little limit would
    // show.
    const float inputs[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            FLT_MAX,
                            -FLT_MAX,
                            1e30f,
                            -1e30f,
                            11.0f,
                            -11.0f};
    // Runs from one below the first parameter to one past the last, so the unused indices meet the
    // same inputs.
    for (int index = -1; index <= kNumParameters; ++index) {
        for (float v : inputs) {
            ParameterState state;
            RecordingEngine engine;
            applyParameter(index, v, state, engine, kRate);
            const float current = currentParameterValue(state, index);
            EXPECT_TRUE(std::isfinite(current)) << index << " " << v;
            for (const ModuleCall& call : engine.calls)
                EXPECT_TRUE(std::isfinite(call.value)) << index << " " << v;
            // Capacity 0 allows no byte at all, 1 just the terminator, and 8 is the usual buffer.
            for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{8}}) {
                char text[64];
                std::memset(text, 'x', sizeof text);
                parameterDisplay(state, index, text, capacity);
                // The bytes from capacity onwards must still hold the fill character; one changed
                // byte means a write past the end. The assertion stops at the first.
                for (std::size_t i = capacity; i < sizeof text; ++i)
                    ASSERT_EQ(text[i], 'x') << "wrote past " << capacity << " for " << index;
                // With capacity 0 no terminator can have been written, so strlen must not be
                // called on the buffer.
                if (capacity > 0) {
                    EXPECT_LT(std::strlen(text), capacity);
                }
            }
        }
    }

    // From here one state and engine serve all the calls, so the checks look at the latest
    // recorded call.
    ParameterState state;
    RecordingEngine engine;
    // NaN becomes 0, so the level is the gain at v = 0, -30 dB.
    applyParameter(kOsc1Level, std::numeric_limits<float>::quiet_NaN(), state, engine, kRate);
    EXPECT_EQ(currentParameterValue(state, kOsc1Level), 0.0f);
    EXPECT_EQ(engine.calls.back(), (ModuleCall{M::mixer, MixSet::osc1Level, 0.031622776f}));
    applyParameter(kOsc1Waveform, std::numeric_limits<float>::quiet_NaN(), state, engine, kRate);
    EXPECT_EQ(engine.calls.back(), (ModuleCall{M::osc1, OscSet::waveform, 0.0f}));
    applyParameter(kCutoffFrequency, std::numeric_limits<float>::infinity(), state, engine, kRate);
    EXPECT_EQ(currentParameterValue(state, kCutoffFrequency), limit);
    // -1e30 is first held at -10, and 48 x -10 - 24 = -504. The step and the text agree, as no
    // fraction is left to round.
    applyParameter(kOsc1Transpose, -1e30f, state, engine, kRate);
    EXPECT_EQ(engine.calls.back(), (ModuleCall{M::osc1, OscSet::transpose, -504.0f}));
    EXPECT_EQ(display(state, kOsc1Transpose), "-504");
    // 10 is the limit itself and must pass unchanged; the gain is large, about 3e16, but well
    // within a float.
    applyParameter(kVolume, 10.0f, state, engine, kRate);
    EXPECT_FLOAT_EQ(engine.calls.back().value, levelGain(10.0));

    // The tail saturates instead of overflowing an int32.
    applyParameter(kRelease, std::numeric_limits<float>::infinity(), state, engine, kRate);
    EXPECT_EQ(state.sleepThreshold, std::numeric_limits<std::int32_t>::max());
    // The rate gets no help from the limit on v: a NaN rate must give 0 and an infinite one the
    // maximum, since converting either straight to an integer is undefined.
    applyParameter(kRelease, 0.5f, state, engine, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(state.sleepThreshold, 0);
    applyParameter(kRelease, 0.5f, state, engine, std::numeric_limits<float>::infinity());
    EXPECT_EQ(state.sleepThreshold, std::numeric_limits<std::int32_t>::max());
}

// Finite values outside 0..1 go through the same formulas.
TEST(Catalogue, FiniteValuesOutsideTheRangeAreNotClamped) {
    // The limit is 10, not 1, so values a little outside the knob's range extend the same curves.
    // Clamping them to 0..1 would fail each of these checks.
    ParameterState state;
    RecordingEngine engine;
    applyParameter(kOsc1Level, 1.5f, state, engine, kRate);
    EXPECT_FLOAT_EQ(engine.calls.back().value, levelGain(1.5));
    EXPECT_EQ(currentParameterValue(state, kOsc1Level), 1.5f);
    // 64 x 1.5 - 58 = 38.
    EXPECT_EQ(display(state, kOsc1Level), "38.0");
    applyParameter(kOsc1Transpose, 1.5f, state, engine, kRate);
    // 48 x 1.5 - 24 = 48, twice the top step of the normal range.
    EXPECT_EQ(engine.calls.back().value, 48.0f);
    applyParameter(kOsc1FineTune, -0.5f, state, engine, kRate);
    // 100 x -0.5 - 50 = -100.
    EXPECT_EQ(engine.calls.back().value, -100.0f);
    applyParameter(kAttack, -1.0f, state, engine, kRate);
    EXPECT_FLOAT_EQ(engine.calls.back().value, attackTime(-1.0));
    // 1 + 4999 x -1 = -4998 milliseconds. With two decimals that is eight characters, one more
    // than the buffer can hold beside its terminator, so the last zero is lost.
    EXPECT_EQ(display(state, kAttack), "-4998.0"); // cut to the 8-byte buffer
    char wide[64];
    // The larger buffer shows that the cut comes from the capacity and not from the number format.
    parameterDisplay(state, kAttack, wide, sizeof wide);
    EXPECT_STREQ(wide, "-4998.00");
}

// Passes capacities smaller than the real buffer. The capacity counts the terminator, so a text
// keeps at most capacity - 1 characters.
TEST(Catalogue, TextsAreCutToTheCapacity) {
    char text[kParameterNameCapacity];
    std::memset(text, 'x', sizeof text);
    // Six bytes hold "Osc 1" and its terminator at position 5, so position 6 must keep the fill
    // character.
    parameterName(kOsc1PitchBendRange, text, 6);
    EXPECT_STREQ(text, "Osc 1");
    EXPECT_EQ(text[6], 'x');
    // Three bytes leave room for two letters of "cent".
    parameterLabel(kOsc1FineTune, text, 3);
    EXPECT_STREQ(text, "ce");
    // Marks the first byte again, because the label was written over it; with capacity 0 even the
    // terminator must be left out.
    text[0] = 'x';
    parameterName(kOsc1Waveform, text, 0);
    EXPECT_EQ(text[0], 'x');
}

} // namespace
} // namespace talvo
