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

constexpr float kRate = 44100.0f;

std::string display(const ParameterState& state, int index,
                    std::size_t capacity = kParameterTextCapacity) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    parameterDisplay(state, index, text, capacity);
    return std::string(text);
}

std::string name(int index) {
    char text[kParameterNameCapacity];
    std::memset(text, 'x', sizeof text);
    parameterName(index, text, sizeof text);
    return text;
}

std::string label(int index) {
    char text[kParameterTextCapacity];
    std::memset(text, 'x', sizeof text);
    parameterLabel(index, text, sizeof text);
    return text;
}

// Independent forms of the mappings (powers where the catalogue uses exponentials).
float levelGain(double v) { return static_cast<float>(std::pow(10.0, 1.8 * v) * 0.031622776); }
float attackTime(double v) { return static_cast<float>(0.001 * std::pow(4999.0, v)); }
float decayTime(double v) { return static_cast<float>(0.005 * std::pow(799.0, v)); }
float releaseTime(double v) { return static_cast<float>(0.005 * std::pow(599.0, v)); }

struct Case {
    int index;
    float v;
    float current;          // what getParameter answers afterwards
    const char* text;       // the display text
    std::vector<ModuleCall> sent;
};

void PrintTo(const Case& c, std::ostream* os) { *os << "index " << c.index << " v " << c.v; }

class Catalogue : public ::testing::TestWithParam<Case> {};

TEST_P(Catalogue, SetsCurrentValueTextAndModules) {
    const Case& c = GetParam();
    ParameterState state;
    RecordingEngine engine;
    applyParameter(c.index, c.v, state, engine, kRate);
    EXPECT_FLOAT_EQ(currentParameterValue(state, c.index), c.current);
    EXPECT_EQ(display(state, c.index), c.text);
    ASSERT_EQ(engine.calls.size(), c.sent.size());
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
        EXPECT_EQ(engine.calls[i].module, c.sent[i].module) << "call " << i;
        EXPECT_EQ(engine.calls[i].index, c.sent[i].index) << "call " << i;
        EXPECT_FLOAT_EQ(engine.calls[i].value, c.sent[i].value) << "call " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, Catalogue,
    ::testing::Values(
        // switches: above half vs from half
        Case{0, 0.7f, 1.0f, "Pulse", {{M::osc1, 0, 1.0f}}},
        Case{0, 0.5f, 0.0f, "Saw", {{M::osc1, 0, 0.0f}}},
        Case{5, 0.5f, 1.0f, "On", {{M::mixer, 4, 1.0f}}},
        Case{5, 0.49f, 0.0f, "Off", {{M::mixer, 4, 0.0f}}},
        Case{11, 1.0f, 1.0f, "On", {{M::mixer, 5, 1.0f}}},
        Case{17, 0.5f, 1.0f, "On", {{M::mixer, 6, 1.0f}}},
        Case{28, 0.2f, 0.0f, "Off", {{M::mixer, 7, 0.0f}}},
        Case{46, 0.5f, 1.0f, "On", {{M::glide, 0, 1.0f}}},
        Case{18, 0.6f, 1.0f, "on", {{M::lfo1, 1, 1.0f}}},
        Case{41, 0.5f, 0.0f, "off", {{M::lfo2, 1, 0.0f}}},
        // the filter gets v and switches on its side
        Case{29, 0.7f, 1.0f, "HP", {{M::filter, 0, 0.7f}}},
        Case{29, 0.5f, 0.0f, "LP", {{M::filter, 0, 0.5f}}},
        Case{49, 0.3f, 0.0f, "", {{M::filter, 3, 0.3f}}},
        Case{49, 0.51f, 1.0f, "", {{M::filter, 3, 0.51f}}},
        // LFO waveform bands
        Case{19, 0.0f, 0.0f, "Sin", {{M::lfo1, 0, 0.0f}}},
        Case{19, 0.124f, 0.0f, "Sin", {{M::lfo1, 0, 0.0f}}},
        Case{19, 0.125f, 0.25f, "Saw", {{M::lfo1, 0, 1.0f}}},
        Case{19, 0.5f, 0.5f, "Tri", {{M::lfo1, 0, 2.0f}}},
        Case{42, 0.7f, 0.75f, "Sqr", {{M::lfo2, 0, 3.0f}}},
        Case{42, 0.875f, 1.0f, "Rnd", {{M::lfo2, 0, 4.0f}}},
        Case{19, 1.0f, 1.0f, "Rnd", {{M::lfo1, 0, 4.0f}}},
        // transpose: the step rounds, the text floors
        Case{2, 0.0f, 0.0f, "-24", {{M::osc1, 1, -24.0f}}},
        Case{2, 1.0f, 1.0f, "24", {{M::osc1, 1, 24.0f}}},
        Case{8, 0.645833f, 0.645833f, "6", {{M::osc2, 1, 7.0f}}},
        Case{14, 0.895833f, 0.895833f, "18", {{M::osc3, 1, 19.0f}}},
        Case{2, 0.25f, 0.25f, "-12", {{M::osc1, 1, -12.0f}}},
        // fine tune
        Case{3, 1.0f, 1.0f, "50", {{M::osc1, 2, 50.0f}}},
        Case{15, 0.0f, 0.0f, "-50", {{M::osc3, 2, -50.0f}}},
        Case{9, 0.58875f, 0.58875f, "8", {{M::osc2, 2, 8.0f}}},
        // levels: the text is the knob's scale, the gain is 10^(1.8 v) of -30 dB
        Case{4, 0.0f, 0.0f, "-58.0", {{M::mixer, 0, 0.031622776f}}},
        Case{45, 1.0f, 1.0f, "6.0", {{M::outputStage, 0, levelGain(1.0)}}},
        Case{10, 0.7f, 0.7f, "-13.2", {{M::mixer, 1, levelGain(0.7f)}}},
        Case{27, 0.5f, 0.5f, "-26.0", {{M::mixer, 3, levelGain(0.5)}}},
        Case{16, 0.25f, 0.25f, "-42.0", {{M::mixer, 2, levelGain(0.25)}}},
        Case{1, 0.6f, 0.6f, "59.0", {{M::osc1, 3, 0.6f}}},
        // times: exponential to the module, linear milliseconds in the text
        Case{37, 0.5f, 0.5f, "2500.50", {{M::ampEnvelope, 0, attackTime(0.5)}}},
        Case{33, 1.0f, 1.0f, "5000.00", {{M::filterEnvelope, 0, 4.999f}}},
        Case{34, 0.0f, 0.0f, "5.00", {{M::filterEnvelope, 1, 0.005f}}},
        Case{38, 0.617004f, 0.617004f, "2469.93", {{M::ampEnvelope, 1, decayTime(0.617004f)}}},
        Case{36, 1.0f, 1.0f, "3000.00", {{M::filterEnvelope, 3, 2.995f}}},
        Case{35, 1.0f, 1.0f, "0.90", {{M::filterEnvelope, 2, 0.9f}}},
        Case{39, 0.0f, 0.0f, "0.00", {{M::ampEnvelope, 2, 0.002f}}},
        // LFOs
        Case{20, 1.0f, 1.0f, "20.0000", {{M::lfo1, 2, 20.0f}}},
        Case{43, 0.0f, 0.0f, "0.0100", {{M::lfo2, 2, 0.01f}}},
        Case{21, 1.0f, 1.0f, "1.00", {{M::gain1, 0, 0.5f}}},
        Case{23, 0.3f, 0.3f, "0.30", {{M::gain3, 0, 0.15f}}},
        Case{24, 0.159f, 0.159f, "0.16", {{M::pitchMixer1, 0, 15.9f}}}, // unrounded cents
        Case{25, 0.159f, 0.159f, "0.16", {{M::pitchMixer2, 0, 15.0f}}}, // whole cents
        Case{26, 0.999f, 0.999f, "1.00", {{M::pitchMixer3, 0, 99.0f}}},
        // filter and cutoff modulation
        Case{30, 0.458111f, 0.458111f, "0.46", {{M::filter, 1, 0.458111f}}},
        Case{31, 0.25f, 0.25f, "0.25", {{M::filter, 2, 0.25f}}},
        Case{32, 0.25f, 0.25f, "0.25", {{M::cutoffMixer, 0, -0.5f}}},
        Case{44, 0.2f, 0.2f, "0.20", {{M::cutoffMixer, 1, 0.2f}}},
        Case{53, 0.0f, 0.0f, "", {{M::cutoffMixer, 4, -0.5f}}},
        Case{57, 1.0f, 1.0f, "", {{M::cutoffMixer, 2, 0.5f}}},
        Case{59, 0.6f, 0.6f, "", {{M::cutoffMixer, 3, 0.1f}}},
        // portamento, bend and wheel
        Case{47, 1.0f, 1.0f, "1.00", {{M::glide, 1, 1.0f}}},
        Case{47, 0.0f, 0.0f, "0.00", {{M::glide, 1, 0.0f}}},
        Case{50, 1.0f, 1.0f, "", {{M::pitchMixer1, 1, 2400.0f}}},
        Case{51, 0.520833f, 0.520833f, "", {{M::pitchMixer2, 1, 100.0f}}},
        Case{52, 0.0f, 0.0f, "", {{M::pitchMixer3, 1, -2400.0f}}},
        Case{54, 0.19906f, 0.19906f, "", {{M::pitchMixer1, 2, 19.906f}}},
        Case{56, 1.0f, 1.0f, "", {{M::pitchMixer3, 2, 100.0f}}},
        // trigger mode: five flags, in this order
        Case{48, 0.6f, 1.0f, "",
             {{M::ampEnvelope, 4, 1.0f},
              {M::filterEnvelope, 4, 1.0f},
              {M::lfo1, 3, 1.0f},
              {M::lfo2, 3, 1.0f},
              {M::glide, 2, 1.0f}}},
        Case{48, 0.5f, 0.0f, "",
             {{M::ampEnvelope, 4, 0.0f},
              {M::filterEnvelope, 4, 0.0f},
              {M::lfo1, 3, 0.0f},
              {M::lfo2, 3, 0.0f},
              {M::glide, 2, 0.0f}}},
        // velocity curve: read by the MIDI intake, no module
        Case{58, 0.32f, 0.0f, "", {}},
        Case{58, 0.33f, 0.5f, "", {}},
        Case{58, 0.67f, 1.0f, "", {}},
        // the placeholder and indices outside 0..60
        Case{60, 0.9f, 0.15f, "", {}},
        Case{61, 0.5f, 0.0f, "", {}},
        Case{-1, 0.5f, 0.0f, "", {}}));

TEST(Catalogue, ReleaseSetsTailFromUnroundedTime) {
    ParameterState state;
    RecordingEngine engine;
    applyParameter(40, 0.0f, state, engine, 44100.0f);
    EXPECT_EQ(state.sleepThreshold, 1058); // 0.005 s x 44100 x 4.8 = 1058.4
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0], (ModuleCall{M::ampEnvelope, 3, 0.005f}));

    // At 0.743 the time rounded to a float first would give one frame less.
    applyParameter(40, 0.743f, state, engine, 44100.0f);
    EXPECT_EQ(state.sleepThreshold, 122540);
    EXPECT_FLOAT_EQ(engine.calls[1].value, releaseTime(0.743f));

    // Only "Release" sets it, and with the rate given at the call.
    applyParameter(36, 1.0f, state, engine, 44100.0f);
    EXPECT_EQ(state.sleepThreshold, 122540);
    applyParameter(40, 0.0f, state, engine, 96000.0f);
    EXPECT_EQ(state.sleepThreshold, 2304);
}

TEST(Catalogue, NamesAndLabels) {
    EXPECT_EQ(name(0), "Osc 1 Waveform");
    EXPECT_EQ(name(18), "Lfo 1 Mode");
    EXPECT_EQ(name(41), "Lfo 2 Mode");
    EXPECT_EQ(name(50), "Osc 1 PitchBend Range");
    EXPECT_EQ(name(53), "PtichBend Cuttof");
    EXPECT_EQ(name(30), "CutoffFrequency");
    EXPECT_EQ(name(59), "Velocity Cutoff");
    EXPECT_EQ(name(60), "");
    EXPECT_EQ(name(61), "");
    EXPECT_EQ(name(-1), "");
    EXPECT_EQ(label(1), "%");
    EXPECT_EQ(label(3), "cent");
    EXPECT_EQ(label(4), "dB");
    EXPECT_EQ(label(20), "Hz");
    EXPECT_EQ(label(25), "cent");
    EXPECT_EQ(label(30), "Hz");
    EXPECT_EQ(label(40), "ms");
    EXPECT_EQ(label(45), "dB");
    EXPECT_EQ(label(0), "");
    EXPECT_EQ(label(60), "");
    EXPECT_EQ(label(-1), "");
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_LE(name(index).size(), 21u) << index;
}

TEST(Catalogue, IndexSixtyAndOutsideChangeNothing) {
    ParameterState state;
    RecordingEngine engine;
    applyParameter(60, 0.9f, state, engine, kRate);
    applyParameter(61, 0.9f, state, engine, kRate);
    applyParameter(-1, 0.9f, state, engine, kRate);
    applyParameter(std::numeric_limits<std::int32_t>::min(), 0.9f, state, engine, kRate);
    EXPECT_TRUE(engine.calls.empty());
    for (float value : state.current)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(state.sleepThreshold, 0);
    EXPECT_EQ(currentParameterValue(state, 60), 0.15f);
    EXPECT_EQ(currentParameterValue(state, std::numeric_limits<std::int32_t>::max()), 0.0f);
    EXPECT_EQ(display(state, 60), "");
    EXPECT_EQ(display(state, 61), "");
}

TEST(Catalogue, TextsOfValuesInRangeFitSevenCharacters) {
    for (int index = 0; index < kNumParameters; ++index) {
        for (int step = 0; step <= 64; ++step) {
            ParameterState state;
            RecordingEngine engine;
            applyParameter(index, step / 64.0f, state, engine, kRate);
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
    const float inputs[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            FLT_MAX,
                            -FLT_MAX,
                            1e30f,
                            -1e30f,
                            11.0f,
                            -11.0f};
    for (int index = -1; index <= kNumParameters; ++index) {
        for (float v : inputs) {
            ParameterState state;
            RecordingEngine engine;
            applyParameter(index, v, state, engine, kRate);
            const float current = currentParameterValue(state, index);
            EXPECT_TRUE(std::isfinite(current)) << index << " " << v;
            for (const ModuleCall& call : engine.calls)
                EXPECT_TRUE(std::isfinite(call.value)) << index << " " << v;
            for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{8}}) {
                char text[64];
                std::memset(text, 'x', sizeof text);
                parameterDisplay(state, index, text, capacity);
                for (std::size_t i = capacity; i < sizeof text; ++i)
                    ASSERT_EQ(text[i], 'x') << "wrote past " << capacity << " for " << index;
                if (capacity > 0) {
                    EXPECT_LT(std::strlen(text), capacity);
                }
            }
        }
    }

    ParameterState state;
    RecordingEngine engine;
    applyParameter(4, std::numeric_limits<float>::quiet_NaN(), state, engine, kRate);
    EXPECT_EQ(currentParameterValue(state, 4), 0.0f);
    EXPECT_EQ(engine.calls.back(), (ModuleCall{M::mixer, 0, 0.031622776f}));
    applyParameter(0, std::numeric_limits<float>::quiet_NaN(), state, engine, kRate);
    EXPECT_EQ(engine.calls.back(), (ModuleCall{M::osc1, 0, 0.0f}));
    applyParameter(30, std::numeric_limits<float>::infinity(), state, engine, kRate);
    EXPECT_EQ(currentParameterValue(state, 30), limit);
    applyParameter(2, -1e30f, state, engine, kRate);
    EXPECT_EQ(engine.calls.back(), (ModuleCall{M::osc1, 1, -504.0f}));
    EXPECT_EQ(display(state, 2), "-504");
    applyParameter(45, 10.0f, state, engine, kRate);
    EXPECT_FLOAT_EQ(engine.calls.back().value, levelGain(10.0));

    // The tail saturates instead of overflowing an int32.
    applyParameter(40, std::numeric_limits<float>::infinity(), state, engine, kRate);
    EXPECT_EQ(state.sleepThreshold, std::numeric_limits<std::int32_t>::max());
    applyParameter(40, 0.5f, state, engine, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(state.sleepThreshold, 0);
    applyParameter(40, 0.5f, state, engine, std::numeric_limits<float>::infinity());
    EXPECT_EQ(state.sleepThreshold, std::numeric_limits<std::int32_t>::max());
}

// Finite values outside 0..1 go through the same formulas.
TEST(Catalogue, FiniteValuesOutsideTheRangeAreNotClamped) {
    ParameterState state;
    RecordingEngine engine;
    applyParameter(4, 1.5f, state, engine, kRate);
    EXPECT_FLOAT_EQ(engine.calls.back().value, levelGain(1.5));
    EXPECT_EQ(currentParameterValue(state, 4), 1.5f);
    EXPECT_EQ(display(state, 4), "38.0");
    applyParameter(2, 1.5f, state, engine, kRate);
    EXPECT_EQ(engine.calls.back().value, 48.0f);
    applyParameter(3, -0.5f, state, engine, kRate);
    EXPECT_EQ(engine.calls.back().value, -100.0f);
    applyParameter(37, -1.0f, state, engine, kRate);
    EXPECT_FLOAT_EQ(engine.calls.back().value, attackTime(-1.0));
    EXPECT_EQ(display(state, 37), "-4998.0"); // cut to the 8-byte buffer
    char wide[64];
    parameterDisplay(state, 37, wide, sizeof wide);
    EXPECT_STREQ(wide, "-4998.00");
}

TEST(Catalogue, TextsAreCutToTheCapacity) {
    char text[kParameterNameCapacity];
    std::memset(text, 'x', sizeof text);
    parameterName(50, text, 6);
    EXPECT_STREQ(text, "Osc 1");
    EXPECT_EQ(text[6], 'x');
    parameterLabel(3, text, 3);
    EXPECT_STREQ(text, "ce");
    text[0] = 'x';
    parameterName(0, text, 0);
    EXPECT_EQ(text[0], 'x');
}

} // namespace
} // namespace talvo
