// Reading a value back from its display text, and the step counts of switches and choices.
#include "params/parameters.h"

#include <gtest/gtest.h>

#include <string>

namespace talvo {
namespace {

// Uses a new state on each call, so the text depends on the index and value alone. The result is
// empty for a parameter that has no display text.
std::string displayOf(int index, float v) {
    ParameterState state;
    deriveCurrentValue(index, v, state);
    char text[kParameterTextCapacity];
    parameterDisplay(state, index, text, sizeof text);
    return text;
}

std::string labelOf(int index) {
    char text[kParameterTextCapacity];
    parameterLabel(index, text, sizeof text);
    return text;
}

// Every text the display shows over the whole range reads back as a value with that same text,
// with the unit label after it or not.
TEST(ParameterTextValue, EveryDisplayedTextReadsBackToAValueShowingIt) {
    // Counts the texts actually read, so that the test can't pass merely because the displays are
    // empty.
    int readable = 0;
    for (int index = 0; index < kNumParameters; ++index) {
        // 401 evenly spaced values, both ends of the range included.
        for (int step = 0; step <= 400; ++step) {
            const float v = static_cast<float>(step) / 400.0f;
            const std::string text = displayOf(index, v);
            // Outside the valid range, so a reader that reports success without storing a value
            // fails the check against 0.
            float back = -1.0f;
            // Without a display text there is nothing to read back, so even a plain number must be
            // refused.
            if (text.empty()) {
                EXPECT_FALSE(parameterValueFromText(index, "0.5", back)) << index;
                continue;
            }
            ++readable;
            ASSERT_TRUE(parameterValueFromText(index, text.c_str(), back)) << index << " " << text;
            EXPECT_GE(back, 0.0f);
            EXPECT_LE(back, 1.0f);
            // Texts are compared, not values: the display rounds, so several values can share one
            // text and `back` need not equal v.
            EXPECT_EQ(displayOf(index, back), text) << index << " from " << v;
            // Where the label is empty this leaves a space at the end, which must be accepted too.
            const std::string withLabel = text + " " + labelOf(index);
            ASSERT_TRUE(parameterValueFromText(index, withLabel.c_str(), back)) << withLabel;
            EXPECT_EQ(displayOf(index, back), text) << index << " " << withLabel;
        }
    }
    // Each readable parameter adds 401, so 39 of them give 15639 and 40 give 16040: at least 40
    // must have a text.
    EXPECT_GT(readable, 40 * 400);
}

TEST(ParameterTextValue, WordsNumbersAndRefusals) {
    struct Case {
        int index;
        const char* text;
        bool read;
        float value; // when read
    };
    // Numbers beyond a display's range are held at the nearer end: a level runs from -58 to 6 dB,
    // so -80 gives 0 and 12 gives 1. Text that is not a finite number is refused instead, and so
    // is any text for an index just outside the catalogue, -1 or 61.
    const Case cases[] = {
        {kOsc1Waveform, "pulse", true, 1.0f},   // any letter case
        {kOsc1Waveform, " Saw ", true, 0.0f},   // spaces around
        {kOsc1Waveform, "Square", false, 0.0f}, // not a word of this display
        {kOsc1OnOff, "Off", true, 0.0f},
        {kLfo1Mode, "on", true, 1.0f},
        {kLfo1Waveform, "Tri", true, 0.5f},
        {kLfo2Waveform, "rnd", true, 1.0f},
        {kDcfType, "HP", true, 1.0f},
        {kOsc1Pulsewidth, "50.0%", true, 0.5f}, // label without a space
        {kOsc1Level, "6.0 dB", true, 1.0f},
        {kOsc1Level, "-58", true, 0.0f},
        {kOsc1Level, "-80 dB", true, 0.0f}, // beyond the range: held at its end
        {kOsc1Level, "12", true, 1.0f},
        {kQ, "0,25", true, 0.25f}, // a decimal comma
        {kQ, "+0.25", true, 0.25f},
        {kQ, "0.25x", false, 0.0f},
        {kQ, "", false, 0.0f},
        {kQ, "nan", false, 0.0f},
        {kQ, "inf", false, 0.0f},
        {kQ, "1e400", false, 0.0f},
        {kLfo1Speed, "0", false, 0.0f}, // no rate of 0 Hz
        {kLfo1Speed, "20.0000 Hz", true, 1.0f},
        {kAttack, "5000.00 ms", true, 1.0f},
        {kVersionPlaceholder, "0.15", false, 0.0f},
        {kTriggerMode, "1", false, 0.0f}, // no display text
        {61, "0.5", false, 0.0f},
        {-1, "0.5", false, 0.0f},
    };
    for (const Case& c : cases) {
        float value = -1.0f;
        EXPECT_EQ(parameterValueFromText(c.index, c.text, value), c.read)
            << c.index << " '" << c.text << "'";
        if (c.read) {
            // Some displays need a conversion back from dB, Hz or ms, so a small rounding error is
            // allowed.
            EXPECT_NEAR(value, c.value, 1e-6) << c.index << " '" << c.text << "'";
        }
    }
    float value = 0.0f;
    EXPECT_FALSE(parameterValueFromText(kQ, nullptr, value));
}

// Typed whole semitones and cents play and show exactly that step.
TEST(ParameterTextValue, TypedStepsPlayAndShowTheStepTyped) {
    // All 49 semitone steps, then all 101 cent steps below. A value that landed slightly under its
    // step and was then cut down would show the neighbouring number, such as 6 for a typed 7.
    for (int semitones = -24; semitones <= 24; ++semitones) {
        float v = 0.0f;
        ASSERT_TRUE(parameterValueFromText(kOsc1Transpose, std::to_string(semitones).c_str(), v));
        EXPECT_EQ(displayOf(kOsc1Transpose, v), std::to_string(semitones));
    }
    for (int cents = -50; cents <= 50; ++cents) {
        float v = 0.0f;
        ASSERT_TRUE(parameterValueFromText(kOsc1FineTune, std::to_string(cents).c_str(), v));
        EXPECT_EQ(displayOf(kOsc1FineTune, v), std::to_string(cents));
    }
}

TEST(ParameterTextValue, StepCountsOfSwitchesAndChoices) {
    // Runs from -1 to 61, one past each end of the catalogue, where the count must be 0.
    for (int index = -1; index <= kNumParameters; ++index) {
        // 0 stands for a continuous parameter, so one that gains fixed steps has to be added to a
        // case below.
        int expected = 0;
        switch (index) {
        case kOsc1Waveform:
        case kOsc1OnOff:
        case kOsc2Waveform:
        case kOsc2OnOff:
        case kOsc3Waveform:
        case kOsc3OnOff:
        case kLfo1Mode:
        case kNoiseOnOff:
        case kDcfType:
        case kLfo2Mode:
        case kPortamentoOnOff:
        // Has two steps even though it has no display text: the count does not depend on the
        // display.
        case kTriggerMode:
        case kDcfNorm:
            expected = 2;
            break;
        case kLfo1Waveform:
        case kLfo2Waveform:
            expected = 5;
            break;
        case kVelocityCurve:
            expected = 3;
            break;
        default:
            break;
        }
        EXPECT_EQ(parameterStepCount(index), expected) << index;
    }
}

} // namespace
} // namespace talvo
