// Parameters and programs through the VST 2 interface of the built plug-in.
#include "tests/support/given_programs.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace talvo {
namespace {

using test_support::makePlugin;
using test_support::startedPlugin;

// What a host with the smallest buffers (8 bytes for labels and displays) reads.
std::string smallDisplay(host::Plugin& plugin, int index) {
    return plugin.text(vst2::effGetParamDisplay, index, 8);
}

// Asks for a name by index without changing the current program. When `answered` is given, it
// reports whether the plug-in returned exactly 1; null skips that.
std::string programNameIndexed(host::Plugin& plugin, int index, bool* answered = nullptr) {
    char text[64];
    // An ignored request leaves 63 question marks, which cannot pass for a real name, and the zero
    // in the last byte keeps the conversion to a string inside the buffer.
    std::memset(text, '?', sizeof text);
    text[sizeof text - 1] = 0;
    const auto answer = plugin.dispatch(vst2::effGetProgramNameIndexed, index, 0, text);
    if (answered)
        *answered = answer == 1;
    return text;
}

void setProgramName(host::Plugin& plugin, const std::string& name) {
    // The dispatcher takes a writable pointer, so it gets a private, zero-terminated copy that
    // lives until the call is over.
    std::string copy = name;
    plugin.dispatch(vst2::effSetProgramName, 0, 0, copy.data());
}

// Current value of a factory value, switched as the plug-in switches it.
float switched(int index, float v) {
    // The thresholds differ by group in what happens exactly on the boundary, so a parameter
    // placed in the wrong group fails only for values that sit on it.
    switch (index) {
    case kOsc1Waveform:
    case kOsc2Waveform:
    case kOsc3Waveform:
    case kLfo1Mode:
    case kDcfType:
    case kLfo2Mode:
    case kTriggerMode:
    case kDcfNorm:
        // Strictly above the middle: 0.5 still reads 0, 0.7 reads 1.
        return v > 0.5f ? 1.0f : 0.0f;
    case kOsc1OnOff:
    case kOsc2OnOff:
    case kOsc3OnOff:
    case kNoiseOnOff:
    case kPortamentoOnOff:
        // Here the middle belongs to the upper side: 0.5 reads 1, 0.49 reads 0.
        return v >= 0.5f ? 1.0f : 0.0f;
    case kLfo1Waveform:
    case kLfo2Waveform:
        // Snaps to the nearest of five steps 0.25 apart, a midpoint going up: 0.125 gives 0.25 and
        // 0.875 gives 1.
        return v < 0.125f   ? 0.0f
               : v < 0.375f ? 0.25f
               : v < 0.625f ? 0.5f
               : v < 0.875f ? 0.75f
                            : 1.0f;
    case kVelocityCurve:
        // Three steps, each boundary going up: 0.33f gives 0.5 and 0.67f gives 1.
        return v < 0.33 ? 0.0f : v < 0.67 ? 0.5f : 1.0f;
    default:
        return v;
    }
}

// One row: `v` is sent to parameter `index`, then `current` must read back and `display` must be
// the text.
struct TextCase {
    int index;
    float v;
    float current;
    const char* display;
};

// The worked cases as a host sees them: getParameter and the display text.
TEST(ParameterBoundary, WorkedCases) {
    // Switched parameters are probed on or near their thresholds, continuous ones mostly at their
    // ends. Transpose runs from -24 to 24, so 0.645833 is 0.645833 * 48 - 24, just under 7, and
    // the expected "6" shows that the fraction is dropped, not rounded. "2500.50" with its
    // terminator fills the 8 bytes exactly. The placeholder keeps 0.15 whatever is sent, and
    // indices outside the catalogue read 0 with an empty text.
    const TextCase cases[] = {
        {kOsc1Waveform, 0.7f, 1.0f, "Pulse"},
        {kOsc1Waveform, 0.5f, 0.0f, "Saw"},
        {kOsc1OnOff, 0.5f, 1.0f, "On"},
        {kOsc1OnOff, 0.49f, 0.0f, "Off"},
        {kLfo1Waveform, 0.0f, 0.0f, "Sin"},
        {kLfo1Waveform, 0.125f, 0.25f, "Saw"},
        {kLfo1Waveform, 0.5f, 0.5f, "Tri"},
        {kLfo2Waveform, 0.7f, 0.75f, "Sqr"},
        {kLfo2Waveform, 0.875f, 1.0f, "Rnd"},
        {kLfo2Waveform, 1.0f, 1.0f, "Rnd"},
        {kOsc1Transpose, 0.0f, 0.0f, "-24"},
        {kOsc1Transpose, 1.0f, 1.0f, "24"},
        {kOsc2Transpose, 0.645833f, 0.645833f, "6"},
        {kOsc1FineTune, 1.0f, 1.0f, "50"},
        {kOsc1FineTune, 0.0f, 0.0f, "-50"},
        {kOsc1Level, 0.0f, 0.0f, "-58.0"},
        {kOsc1Level, 1.0f, 1.0f, "6.0"},
        {kAttack, 0.5f, 0.5f, "2500.50"},
        {kRelease, 0.0f, 0.0f, "5.00"},
        {kDcfType, 0.7f, 1.0f, "HP"},
        {kLfo1Mode, 0.7f, 1.0f, "on"},
        {kLfo1Speed, 1.0f, 1.0f, "20.0000"},
        {kVelocityCurve, 0.32f, 0.0f, ""},
        {kVelocityCurve, 0.33f, 0.5f, ""},
        {kVelocityCurve, 0.67f, 1.0f, ""},
        {kVersionPlaceholder, 0.9f, 0.15f, ""},
        {61, 0.9f, 0.0f, ""},
        {-1, 0.9f, 0.0f, ""},
    };
    auto plugin = startedPlugin();
    for (const TextCase& c : cases) {
        plugin->setParameter(c.index, c.v);
        EXPECT_FLOAT_EQ(plugin->getParameter(c.index), c.current) << c.index << " " << c.v;
        EXPECT_EQ(smallDisplay(*plugin, c.index), c.display) << c.index << " " << c.v;
    }
    EXPECT_EQ(plugin->parameterName(kLfo1Mode), "Lfo 1 Mode");
    // The comparison is exact, so this string has to follow the plug-in's own spelling letter for
    // letter.
    EXPECT_EQ(plugin->parameterName(kPitchBendCutoff), "PtichBend Cuttof");
    EXPECT_EQ(plugin->parameterName(kVersionPlaceholder), "");
    EXPECT_EQ(plugin->parameterName(61), "");
    EXPECT_EQ(plugin->parameterLabel(kVersionPlaceholder), "");
    EXPECT_EQ(plugin->parameterLabel(-1), "");
    EXPECT_EQ(plugin->parameterLabel(kAttack), "ms");
}

// Hosts may send any float; the texts stay inside an 8-byte buffer and every value stays defined.
TEST(ParameterBoundary, OddValuesWriteNoMoreThanTheBufferHolds) {
    // Besides the non-finite values, 3.0e38 is finite but needs 39 digits in fixed notation, far
    // more than a display holds.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         3.0e38f,
                         -3.0e38f,
                         12345.0f};
    auto plugin = startedPlugin();
    for (float v : odd) {
        for (int index = 0; index < kNumParameters; ++index) {
            plugin->setParameter(index, v);
            EXPECT_TRUE(std::isfinite(plugin->getParameter(index))) << index << " " << v;
            // The buffer is larger than the 8 bytes the plug-in may use; the 'x' fill makes a
            // write past them visible.
            char text[32];
            std::memset(text, 'x', sizeof text);
            plugin->dispatch(vst2::effGetParamDisplay, index, 0, text);
            // At most seven characters, which leaves the eighth byte for the terminator.
            EXPECT_LT(std::strlen(text), 8u) << index << " " << v;
            for (std::size_t i = 8; i < sizeof text; ++i)
                ASSERT_EQ(text[i], 'x') << index << " " << v;
        }
    }
    // NaN means the bottom of the knob.
    plugin->setParameter(kVolume, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(plugin->getParameter(kVolume), 0.0f);
    EXPECT_EQ(smallDisplay(*plugin, kVolume), "-58.0");
}

// No program is selected first, so the names and the current program 0 have to be in place from
// construction alone.
TEST(ProgramBoundary, FactoryNamesRightAfterConstruction) {
    auto plugin = makePlugin();
    for (int n = 0; n < 64; ++n) {
        bool answered = false;
        EXPECT_EQ(programNameIndexed(*plugin, n, &answered), test::kFactoryNames[n]);
        EXPECT_TRUE(answered);
    }
    EXPECT_EQ(plugin->programName(), "80sPwmBass");
}

// Before any program is applied the answers are program 0's.
TEST(ProgramBoundary, ValuesBeforeTheFirstProgramAreProgramZeros) {
    auto plugin = makePlugin();
    const test::GivenProgram& first = test::kGivenPrograms[0];
    // The loop stops before the placeholder, whose value is fixed and is checked on its own below.
    for (int index = 0; index < kVersionPlaceholder; ++index)
        EXPECT_EQ(plugin->getParameter(index), switched(index, first.values[index])) << index;
    EXPECT_EQ(plugin->getParameter(kVersionPlaceholder), 0.15f);
    EXPECT_EQ(smallDisplay(*plugin, kOsc1Waveform), "Pulse");
    EXPECT_EQ(smallDisplay(*plugin, kOsc1Transpose), "-12");
}

// Stored values are compared through `switched`, since a switched parameter reads back its step
// and not the raw number in the table. The comparison is exact: selecting a program may not round
// a continuous value.
TEST(ProgramBoundary, GivenProgramsReadBackValueForValue) {
    auto plugin = startedPlugin();
    for (const test::GivenProgram& given : test::kGivenPrograms) {
        // The program number travels in the value argument; the index stays 0.
        plugin->dispatch(vst2::effSetProgram, 0, given.number);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), given.number);
        EXPECT_EQ(plugin->programName(), given.name);
        for (int index = 0; index < kVersionPlaceholder; ++index)
            EXPECT_EQ(plugin->getParameter(index), switched(index, given.values[index]))
                << given.name << " " << index;
        EXPECT_EQ(plugin->getParameter(kVersionPlaceholder), 0.15f);
    }
    plugin->dispatch(vst2::effSetProgram, 0, 52);
    EXPECT_EQ(smallDisplay(*plugin, kOsc3Transpose), "18"); // plays +19
}

TEST(ProgramBoundary, EditsStayWithTheirProgram) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 3);
    plugin->setParameter(kOsc1Level, 0.2f);
    plugin->dispatch(vst2::effSetProgram, 0, 5);
    // Program 5 must not show the edit made in program 3. This also proves that the 0.2 read back
    // below comes from program 3's own storage.
    EXPECT_NE(plugin->getParameter(kOsc1Level), 0.2f);
    plugin->dispatch(vst2::effSetProgram, 0, 3);
    EXPECT_EQ(plugin->getParameter(kOsc1Level), 0.2f);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 3);
}

// The index of effCopyProgram names the destination; the source is the current program, edits and
// name included.
TEST(ProgramBoundary, CopyTakesValuesAndNameAndKeepsTheCurrentProgram) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 3);
    plugin->setParameter(kOsc1Level, 0.2f);
    plugin->setParameter(kDcfType, 1.0f);
    setProgramName(*plugin, "Edited Bass");
    // Expectations are read back from the plug-in before the copy, so switched and fixed
    // parameters are already in the form getParameter returns.
    float expected[kNumParameters];
    for (int index = 0; index < kNumParameters; ++index)
        expected[index] = plugin->getParameter(index);

    EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, 10), 1);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 3);
    EXPECT_EQ(programNameIndexed(*plugin, 10), "Edited Bass");
    plugin->dispatch(vst2::effSetProgram, 0, 10);
    for (int index = 0; index < kNumParameters; ++index)
        EXPECT_EQ(plugin->getParameter(index), expected[index]) << index;

    // Onto itself: answered, nothing changes.
    EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, 10), 1);
    EXPECT_EQ(plugin->programName(), "Edited Bass");
}

TEST(ProgramBoundary, OutOfRangeProgramNumbersAreRefused) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 7);
    const std::string before = programNameIndexed(*plugin, 8);
    // 64 is the first number past the end, and the two int limits would expose a range check that
    // overflows or tests only one side.
    for (int bad : {64, 65, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        plugin->dispatch(vst2::effSetProgram, 0, bad);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 7) << bad;

        char text[32];
        // A refused request may not touch the buffer at all, not even to write an empty string, so
        // each of the 32 bytes must survive.
        std::memset(text, '?', sizeof text);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, bad, 0, text), 0) << bad;
        for (char c : text)
            ASSERT_EQ(c, '?') << bad;

        EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, bad), 0) << bad;
    }
    // The refused copies had program 7 as their source; intact names throughout show that none of
    // them landed in another slot.
    for (int n = 0; n < 64; ++n)
        EXPECT_EQ(programNameIndexed(*plugin, n), test::kFactoryNames[n]);
    EXPECT_EQ(programNameIndexed(*plugin, 8), before);
}

TEST(ProgramBoundary, NamesOfTwentyThreeCharactersAndLonger) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 20);
    // 23 characters and the terminator fill the 24 bytes VST 2 sets aside for a program name, so
    // this is the longest name that must survive whole.
    const std::string exact = "Twenty-three characters";
    ASSERT_EQ(exact.size(), 23u);
    setProgramName(*plugin, exact);
    EXPECT_EQ(plugin->programName(), exact);
    EXPECT_EQ(programNameIndexed(*plugin, 20), exact);

    // A longer name keeps its first 23 characters; the neighbours keep theirs.
    setProgramName(*plugin, std::string(200, 'L'));
    EXPECT_EQ(plugin->programName(), std::string(23, 'L'));
    // An overrun from program 20's name would most likely show up in an adjacent program, hence
    // both neighbours are checked.
    EXPECT_EQ(programNameIndexed(*plugin, 21), "PulseWha");
    EXPECT_EQ(programNameIndexed(*plugin, 19), "PulseBass 2");
    // Leaving the program and coming back shows that the shortened name was stored with it.
    plugin->dispatch(vst2::effSetProgram, 0, 21);
    plugin->dispatch(vst2::effSetProgram, 0, 20);
    EXPECT_EQ(plugin->programName(), std::string(23, 'L'));

    // An empty name is accepted as it is, neither ignored nor replaced by the factory name.
    setProgramName(*plugin, "");
    EXPECT_EQ(plugin->programName(), "");
}

} // namespace
} // namespace talvo
