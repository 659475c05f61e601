// Parameters and programs through the VST 2 interface of the built plug-in.
#include "tests/params/given_programs.h"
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

std::string programNameIndexed(host::Plugin& plugin, int index, bool* answered = nullptr) {
    char text[64];
    std::memset(text, '?', sizeof text);
    text[sizeof text - 1] = 0;
    const auto answer = plugin.dispatch(vst2::effGetProgramNameIndexed, index, 0, text);
    if (answered)
        *answered = answer == 1;
    return text;
}

void setProgramName(host::Plugin& plugin, const std::string& name) {
    std::string copy = name;
    plugin.dispatch(vst2::effSetProgramName, 0, 0, copy.data());
}

// Current value of a factory value, switched as the plug-in switches it.
float switched(int index, float v) {
    switch (index) {
    case 0:
    case 6:
    case 12:
    case 18:
    case 29:
    case 41:
    case 48:
    case 49:
        return v > 0.5f ? 1.0f : 0.0f;
    case 5:
    case 11:
    case 17:
    case 28:
    case 46:
        return v >= 0.5f ? 1.0f : 0.0f;
    case 19:
    case 42:
        return v < 0.125f   ? 0.0f
               : v < 0.375f ? 0.25f
               : v < 0.625f ? 0.5f
               : v < 0.875f ? 0.75f
                            : 1.0f;
    case 58:
        return v < 0.33 ? 0.0f : v < 0.67 ? 0.5f : 1.0f;
    default:
        return v;
    }
}

struct TextCase {
    int index;
    float v;
    float current;
    const char* display;
};

// The worked cases as a host sees them: getParameter and the display text.
TEST(ParameterBoundary, WorkedCases) {
    const TextCase cases[] = {
        {0, 0.7f, 1.0f, "Pulse"},       {0, 0.5f, 0.0f, "Saw"},   {5, 0.5f, 1.0f, "On"},
        {5, 0.49f, 0.0f, "Off"},        {19, 0.0f, 0.0f, "Sin"},  {19, 0.125f, 0.25f, "Saw"},
        {19, 0.5f, 0.5f, "Tri"},        {42, 0.7f, 0.75f, "Sqr"}, {42, 0.875f, 1.0f, "Rnd"},
        {42, 1.0f, 1.0f, "Rnd"},        {2, 0.0f, 0.0f, "-24"},   {2, 1.0f, 1.0f, "24"},
        {8, 0.645833f, 0.645833f, "6"}, {3, 1.0f, 1.0f, "50"},    {3, 0.0f, 0.0f, "-50"},
        {4, 0.0f, 0.0f, "-58.0"},       {4, 1.0f, 1.0f, "6.0"},   {37, 0.5f, 0.5f, "2500.50"},
        {40, 0.0f, 0.0f, "5.00"},       {29, 0.7f, 1.0f, "HP"},   {18, 0.7f, 1.0f, "on"},
        {20, 1.0f, 1.0f, "20.0000"},    {58, 0.32f, 0.0f, ""},    {58, 0.33f, 0.5f, ""},
        {58, 0.67f, 1.0f, ""},          {60, 0.9f, 0.15f, ""},    {61, 0.9f, 0.0f, ""},
        {-1, 0.9f, 0.0f, ""},
    };
    auto plugin = startedPlugin();
    for (const TextCase& c : cases) {
        plugin->setParameter(c.index, c.v);
        EXPECT_FLOAT_EQ(plugin->getParameter(c.index), c.current) << c.index << " " << c.v;
        EXPECT_EQ(smallDisplay(*plugin, c.index), c.display) << c.index << " " << c.v;
    }
    EXPECT_EQ(plugin->parameterName(18), "Lfo 1 Mode");
    EXPECT_EQ(plugin->parameterName(53), "PtichBend Cuttof");
    EXPECT_EQ(plugin->parameterName(60), "");
    EXPECT_EQ(plugin->parameterName(61), "");
    EXPECT_EQ(plugin->parameterLabel(60), "");
    EXPECT_EQ(plugin->parameterLabel(-1), "");
    EXPECT_EQ(plugin->parameterLabel(37), "ms");
}

// Hosts may send any float; the texts stay inside an 8-byte buffer and every value stays defined.
TEST(ParameterBoundary, OddValuesWriteNoMoreThanTheBufferHolds) {
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         3.0e38f,
                         -3.0e38f,
                         12345.0f};
    auto plugin = startedPlugin();
    for (float v : odd) {
        for (int index = 0; index < 61; ++index) {
            plugin->setParameter(index, v);
            EXPECT_TRUE(std::isfinite(plugin->getParameter(index))) << index << " " << v;
            char text[32];
            std::memset(text, 'x', sizeof text);
            plugin->dispatch(vst2::effGetParamDisplay, index, 0, text);
            EXPECT_LT(std::strlen(text), 8u) << index << " " << v;
            for (std::size_t i = 8; i < sizeof text; ++i)
                ASSERT_EQ(text[i], 'x') << index << " " << v;
        }
    }
    // NaN means the bottom of the knob.
    plugin->setParameter(45, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(plugin->getParameter(45), 0.0f);
    EXPECT_EQ(smallDisplay(*plugin, 45), "-58.0");
}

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
    for (int index = 0; index < 60; ++index)
        EXPECT_EQ(plugin->getParameter(index), switched(index, first.values[index])) << index;
    EXPECT_EQ(plugin->getParameter(60), 0.15f);
    EXPECT_EQ(smallDisplay(*plugin, 0), "Pulse");
    EXPECT_EQ(smallDisplay(*plugin, 2), "-12");
}

TEST(ProgramBoundary, GivenProgramsReadBackValueForValue) {
    auto plugin = startedPlugin();
    for (const test::GivenProgram& given : test::kGivenPrograms) {
        plugin->dispatch(vst2::effSetProgram, 0, given.number);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), given.number);
        EXPECT_EQ(plugin->programName(), given.name);
        for (int index = 0; index < 60; ++index)
            EXPECT_EQ(plugin->getParameter(index), switched(index, given.values[index]))
                << given.name << " " << index;
        EXPECT_EQ(plugin->getParameter(60), 0.15f);
    }
    plugin->dispatch(vst2::effSetProgram, 0, 52);
    EXPECT_EQ(smallDisplay(*plugin, 14), "18"); // plays +19
}

TEST(ProgramBoundary, EditsStayWithTheirProgram) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 3);
    plugin->setParameter(4, 0.2f);
    plugin->dispatch(vst2::effSetProgram, 0, 5);
    EXPECT_NE(plugin->getParameter(4), 0.2f);
    plugin->dispatch(vst2::effSetProgram, 0, 3);
    EXPECT_EQ(plugin->getParameter(4), 0.2f);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 3);
}

TEST(ProgramBoundary, CopyTakesValuesAndNameAndKeepsTheCurrentProgram) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 3);
    plugin->setParameter(4, 0.2f);
    plugin->setParameter(29, 1.0f);
    setProgramName(*plugin, "Edited Bass");
    float expected[61];
    for (int index = 0; index < 61; ++index)
        expected[index] = plugin->getParameter(index);

    EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, 10), 1);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 3);
    EXPECT_EQ(programNameIndexed(*plugin, 10), "Edited Bass");
    plugin->dispatch(vst2::effSetProgram, 0, 10);
    for (int index = 0; index < 61; ++index)
        EXPECT_EQ(plugin->getParameter(index), expected[index]) << index;

    // Onto itself: answered, nothing changes.
    EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, 10), 1);
    EXPECT_EQ(plugin->programName(), "Edited Bass");
}

TEST(ProgramBoundary, OutOfRangeProgramNumbersAreRefused) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 7);
    const std::string before = programNameIndexed(*plugin, 8);
    for (int bad : {64, 65, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        plugin->dispatch(vst2::effSetProgram, 0, bad);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 7) << bad;

        char text[32];
        std::memset(text, '?', sizeof text);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, bad, 0, text), 0) << bad;
        for (char c : text)
            ASSERT_EQ(c, '?') << bad;

        EXPECT_EQ(plugin->dispatch(vst2::effCopyProgram, bad), 0) << bad;
    }
    for (int n = 0; n < 64; ++n)
        EXPECT_EQ(programNameIndexed(*plugin, n), test::kFactoryNames[n]);
    EXPECT_EQ(programNameIndexed(*plugin, 8), before);
}

TEST(ProgramBoundary, NamesOfTwentyThreeCharactersAndLonger) {
    auto plugin = startedPlugin();
    plugin->dispatch(vst2::effSetProgram, 0, 20);
    const std::string exact = "Twenty-three characters";
    ASSERT_EQ(exact.size(), 23u);
    setProgramName(*plugin, exact);
    EXPECT_EQ(plugin->programName(), exact);
    EXPECT_EQ(programNameIndexed(*plugin, 20), exact);

    // A longer name keeps its first 23 characters; the neighbours keep theirs.
    setProgramName(*plugin, std::string(200, 'L'));
    EXPECT_EQ(plugin->programName(), std::string(23, 'L'));
    EXPECT_EQ(programNameIndexed(*plugin, 21), "PulseWha");
    EXPECT_EQ(programNameIndexed(*plugin, 19), "PulseBass 2");
    plugin->dispatch(vst2::effSetProgram, 0, 21);
    plugin->dispatch(vst2::effSetProgram, 0, 20);
    EXPECT_EQ(plugin->programName(), std::string(23, 'L'));

    setProgramName(*plugin, "");
    EXPECT_EQ(plugin->programName(), "");
}

} // namespace
} // namespace talvo
