/*
 * Pins down the program record and the factory bank built from it. The first tests work on single
 * records and tables: default values, memory layout, the order in which values are applied, name
 * storage and the range of program numbers. The FactoryBank tests each start from a newly filled
 * bank and check it against the expected names and programs, against rules that hold for the whole
 * bank, and against a RecordingEngine that takes the same values one by one in kProgramApplyOrder.
 */
#include "params/programs.h"
#include "recording_engine.h"
#include "tests/support/given_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace talvo {
namespace {

// Indices are grouped by their default value, so a changed default means moving its index to
// another group.
TEST(Programs, DefaultRecord) {
    const SynthProgram program;
    EXPECT_STREQ(program.name, "Default");
    struct Group {
        float value;
        std::vector<int> indices;
    };
    // clang-format off
    const Group groups[] = {
        {0.0f, {kOsc1Waveform, kOsc2Waveform, kOsc2OnOff, kOsc3Waveform, kOsc3OnOff, kLfo1Mode,
                kLfo1Waveform, kLfo1Speed, kOsc1LfoPwm, kOsc2LfoPwm, kOsc3LfoPwm, kOsc1LfoMod,
                kOsc2LfoMod, kOsc3LfoMod, kNoiseLevel, kNoiseOnOff, kDcfType, kDcfAttack,
                kDcfSustain, kAttack, kLfo2Mode, kLfo2Waveform, kLfo2Speed, kDcfLfoDepth,
                kPortamentoOnOff, kPortamentoSpeed, kTriggerMode, kDcfNorm, kOsc1PitchBendRange,
                kOsc2PitchBendRange, kOsc3PitchBendRange, kPitchBendCutoff, kOsc1ModWheel,
                kOsc2ModWheel, kOsc3ModWheel, kVelocityCurve, kVersionPlaceholder}},
        {0.5f, {kOsc1Pulsewidth, kOsc1Transpose, kOsc1FineTune, kOsc1Level, kOsc2Pulsewidth,
                kOsc2Transpose, kOsc2FineTune, kOsc2Level, kOsc3Pulsewidth, kOsc3Transpose,
                kOsc3FineTune, kOsc3Level, kCutoffFrequency, kModWheelCutoff, kVelocityCutoff}},
        {1.0f, {kOsc1OnOff, kSustain}},
        {0.6f, {kDcfDecay, kDcfRelease, kDecay, kRelease}},
        {0.1f, {kQ}},
        {0.3f, {kDcfEnvDepth}},
        {0.67f, {kVolume}},
    };
    // clang-format on
    int seen = 0;
    // The comparison is exact, which works because both sides are float: 0.1f here matches a
    // default stored as 0.1f, but not one computed with rounding.
    for (const Group& group : groups)
        for (int index : group.indices) {
            EXPECT_EQ(program.values[index], group.value) << index;
            ++seen;
        }
    // The groups hold 37 + 15 + 2 + 4 + 1 + 1 + 1 = 61 indices. A parameter added to the count but
    // to no group fails here.
    EXPECT_EQ(seen, kNumParameters);
}

// The record is 61 floats followed directly by 24 name bytes, with no padding. With 4-byte floats
// the name starts at byte 244 and the record ends at 268.
TEST(Programs, RecordLayout) {
    EXPECT_EQ(sizeof(SynthProgram), 61 * sizeof(float) + 24);
    EXPECT_EQ(offsetof(SynthProgram, name), 61 * sizeof(float));
}

// The order in the hosts' numbers, so that it also holds each ParamId to its number.
TEST(Programs, ApplyOrderSendsEveryIndexOnce) {
    // Mostly ascending, with these exceptions: 46 and 47 come before 18, 49 comes between 31 and
    // 32, and the pairs 35, 34 and 39, 38 are swapped.
    const std::int32_t expected[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                     16, 17, 46, 47, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                     30, 31, 49, 32, 33, 35, 34, 36, 37, 39, 38, 40, 41, 42, 43, 44,
                                     45, 48, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), kProgramApplyOrder));
    // Sorting a copy shows that the order is a permutation. If 34 stood twice and 35 were missing,
    // sorted[35] would be 34.
    std::vector<int> sorted(kProgramApplyOrder, kProgramApplyOrder + kNumParameters);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ(sorted[i], i);
}

// The 24-byte field holds 23 characters and the terminator, so 23 fit whole and 300 are cut to 23.
TEST(Programs, NamesAreCutToTwentyThreeCharacters) {
    SynthProgram program;
    const std::string exact(23, 'n');
    storeProgramName(program, exact.c_str());
    EXPECT_EQ(std::string(program.name), exact);
    const std::string longer(300, 'm');
    storeProgramName(program, longer.c_str());
    EXPECT_EQ(std::string(program.name), std::string(23, 'm'));
    EXPECT_EQ(program.name[23], 0);
    // Null stores an empty name, replacing the long one left by the step before.
    storeProgramName(program, nullptr);
    EXPECT_STREQ(program.name, "");
    storeProgramName(program, "Bao");
    EXPECT_STREQ(program.name, "Bao");
}

TEST(Programs, ProgramNumbers) {
    EXPECT_TRUE(validProgramNumber(0));
    EXPECT_TRUE(validProgramNumber(63));
    EXPECT_FALSE(validProgramNumber(64));
    EXPECT_FALSE(validProgramNumber(-1));
    EXPECT_FALSE(validProgramNumber(INT32_MIN));
}

// Each test gets its own bank, so one test's changes cannot reach another.
class FactoryBank : public ::testing::Test {
protected:
    void SetUp() override { fillFactoryBank(bank.get()); }
    std::unique_ptr<SynthProgram[]> bank{new SynthProgram[kNumPrograms]};
};

TEST_F(FactoryBank, Names) {
    for (int n = 0; n < kNumPrograms; ++n) {
        EXPECT_STREQ(bank[n].name, test::kFactoryNames[n]) << n;
        const std::size_t length = std::strlen(bank[n].name);
        EXPECT_GE(length, 3u);
        EXPECT_LE(length, 16u);
    }
}

TEST_F(FactoryBank, GivenProgramsValueForValue) {
    for (const test::GivenProgram& given : test::kGivenPrograms) {
        EXPECT_STREQ(bank[given.number].name, given.name);
        for (int index = 0; index < kNumParameters; ++index)
            EXPECT_EQ(bank[given.number].values[index], given.values[index])
                << given.name << " index " << index;
    }
}

TEST_F(FactoryBank, EveryProgramKeepsTheBanksRules) {
    for (int n = 0; n < kNumPrograms; ++n) {
        const auto& v = bank[n].values;
        for (int index = 0; index < kNumParameters; ++index) {
            EXPECT_GE(v[index], 0.0f) << n << " " << index;
            EXPECT_LE(v[index], 1.0f) << n << " " << index;
        }
        // Switches must sit exactly on 0 or 1; being inside the range is not enough.
        for (int index : test::kSwitchParameters)
            EXPECT_TRUE(v[index] == 0.0f || v[index] == 1.0f) << n << " " << index;
        EXPECT_TRUE(v[kLfo2Waveform] == 0.0f || v[kLfo2Waveform] == 0.25f ||
                    v[kLfo2Waveform] == 1.0f)
            << n;
        EXPECT_TRUE(v[kVelocityCurve] == 0.0f || v[kVelocityCurve] == 1.0f) << n;
        EXPECT_EQ(v[kVersionPlaceholder], 0.13f) << n;
        EXPECT_EQ(v[kOsc1OnOff], 1.0f) << n;
        EXPECT_EQ(v[kLfo1Mode], 0.0f) << n;
        EXPECT_EQ(v[kLfo1Waveform], 0.0f) << n;
    }
    // Names are left out, so two programs that differ in name alone count as duplicates.
    const auto sameValues = [&](int a, int b) {
        for (int index = 0; index < kNumParameters; ++index)
            if (bank[a].values[index] != bank[b].values[index])
                return false;
        return true;
    };
    // Starting b at a + 1 compares each pair once and no program with itself.
    for (int a = 0; a < kNumPrograms; ++a)
        for (int b = a + 1; b < kNumPrograms; ++b)
            EXPECT_FALSE(sameValues(a, b)) << a << " and " << b;
}

TEST_F(FactoryBank, FillTouchesOnlyTheRecords) {
    // A record with a long name loses it whole: no byte of the old name survives.
    std::unique_ptr<SynthProgram[]> other(new SynthProgram[kNumPrograms]);
    // This name fills all 23 characters, so after "Bao" is written, bytes 3 to 23 would show any
    // leftover.
    storeProgramName(other[61], "a name of twenty-three!");
    fillFactoryBank(other.get());
    EXPECT_STREQ(other[61].name, "Bao");
    for (std::size_t i = 3; i < kProgramNameCapacity; ++i)
        EXPECT_EQ(other[61].name[i], 0);
    // A null bank must be accepted; there is nothing to compare, and the test passes by returning.
    fillFactoryBank(nullptr);
}

// Presetting fills the state in one call, without an engine. It must report the same current value
// for each index as sending the program through applyParameter does.
TEST_F(FactoryBank, PresetCurrentValuesSwitchesAsApplyingWould) {
    for (int n = 0; n < kNumPrograms; ++n) {
        ParameterState preset;
        presetCurrentValues(bank[n], preset);
        // State and engine are new for each program, so nothing carries over from the one before.
        ParameterState applied;
        test::RecordingEngine engine;
        for (std::int32_t index : kProgramApplyOrder)
            applyParameter(index, bank[n].values[index], applied, engine, 44100.0f);
        for (int index = 0; index < kNumParameters; ++index)
            EXPECT_EQ(currentParameterValue(preset, index), currentParameterValue(applied, index))
                << n << " " << index;
        EXPECT_EQ(preset.sleepThreshold, 0);
    }
}

} // namespace
} // namespace talvo
