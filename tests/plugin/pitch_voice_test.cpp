// The pitch path through the built plug-in: the frequency that comes out for a note under
// transpose, fine tune and pitch bend, vibrato from the LFO and the modulation wheel, and the
// portamento between legato notes.
#include "voice_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace voice {
namespace {

constexpr int kNote = 57; // 5700 cents, about 220 Hz
const double kNoteHz = 8.175 * std::pow(2.0, 57.0 / 12.0);
// How far the frequency of a run of periods (four at 220 Hz, eight at 440 Hz) of a steady note
// may read from its mean: the crossings of the band-limited wave move by a fraction of a frame
// from period to period, and by up to a few frames while the integrated wave's offset settles
// after the engine wakes.
constexpr double kScatterCents = 3.5;

struct PitchCase {
    const char* name;
    std::vector<std::pair<ParamId, float>> settings;
    std::vector<Event> events; // after the note-on, in the same block
    double cents;              // expected offset from the note
};

void PrintTo(const PitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SteadyPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(SteadyPitch, FrequencyOfTheNote) {
    const PitchCase& c = GetParam();
    Patch patch = plainPatch();
    for (const auto& [index, value] : c.settings)
        patch[static_cast<std::size_t>(index)] = value;
    Voice voice(patch);
    ASSERT_TRUE(voice.loaded());
    std::vector<Event> events = {noteOn(0, kNote)};
    events.insert(events.end(), c.events.begin(), c.events.end());
    voice.block(events);
    voice.renderTo(static_cast<std::size_t>(kRate));
    const double hz = frequency(voice.out(), 4096, voice.out().size());
    EXPECT_NEAR(cents(hz, kNoteHz), c.cents, 1.0) << hz << " Hz";
    EXPECT_TRUE(voice.sameChannels());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SteadyPitch,
    ::testing::Values(
        PitchCase{"Plain", {}, {}, 0.0},
        PitchCase{"TransposeOctaveUp", {{kOsc1Transpose, semitones(12)}}, {}, 1200.0},
        PitchCase{"TransposeFifthDown", {{kOsc1Transpose, semitones(-7)}}, {}, -700.0},
        PitchCase{"FineTuneUp", {{kOsc1FineTune, 1.0f}}, {}, 50.0},
        PitchCase{"FineTuneDown", {{kOsc1FineTune, 0.0f}}, {}, -50.0},
        PitchCase{
            "BendDownTwoSemitones", {{kOsc1PitchBendRange, semitones(2)}}, {bend(0, 0, 0)}, -200.0},
        PitchCase{"BendUpTwoSemitones",
                  {{kOsc1PitchBendRange, semitones(2)}},
                  {bend(0, 127, 127)},
                  200.0 * (1.0 + 1.0 / 8191.0)},
        // The centre position rests exactly, whatever the range.
        PitchCase{"BendCentre", {{kOsc1PitchBendRange, semitones(24)}}, {bend(0, 0, 64)}, 0.0},
        // A negative range turns the bend around.
        PitchCase{
            "NegativeBendRange", {{kOsc1PitchBendRange, semitones(-12)}}, {bend(0, 0, 0)}, 1200.0},
        PitchCase{"BendWithTranspose",
                  {{kOsc1Transpose, semitones(-12)}, {kOsc1PitchBendRange, semitones(12)}},
                  {bend(0, 0, 96)},
                  -1200.0 + 1200.0 * (12288.0 / 8191.0 - 1.0)}),
    [](const ::testing::TestParamInfo<PitchCase>& info) { return info.param.name; });

// Vibrato: LFO 1's sine (+-0.5) times (wheel depth * wheel + LFO depth) cents.
struct VibratoCase {
    const char* name;
    float lfoDepth;   // "Osc 1 Lfo Mod"
    float wheelDepth; // "Osc 1 Mod Wheel"
    int wheel;        // controller 1
    double swing;     // expected peak deviation in cents
};

void PrintTo(const VibratoCase& c, std::ostream* os) {
    *os << c.name;
}

class Vibrato : public ::testing::TestWithParam<VibratoCase> {};

TEST_P(Vibrato, SwingOfThePeriods) {
    const VibratoCase& c = GetParam();
    Patch patch = plainPatch();
    patch[kLfo1Waveform] = 0.0f; // sine
    patch[kLfo1Speed] = lfoRate(2.0);
    patch[kOsc1LfoMod] = c.lfoDepth;
    patch[kOsc1ModWheel] = c.wheelDepth;
    Voice voice(patch);
    ASSERT_TRUE(voice.loaded());
    voice.block({controller(0, 1, c.wheel), noteOn(0, kNote)});
    voice.renderTo(static_cast<std::size_t>(2 * kRate));
    double low = 1e9, high = -1e9, sum = 0.0;
    const std::vector<Period> ps = periods(voice.out(), 4096, voice.out().size());
    for (const Period& p : ps) {
        const double deviation = cents(p.hz, kNoteHz);
        low = std::min(low, deviation);
        high = std::max(high, deviation);
        sum += deviation;
    }
    // Four periods average the pitch over about 1/27 of the LFO cycle: the peaks read a little
    // low. A steady note's runs of four periods scatter by up to about 3 cents.
    EXPECT_NEAR(high, c.swing, kScatterCents + 0.01 * c.swing);
    EXPECT_NEAR(low, -c.swing, kScatterCents + 0.01 * c.swing);
    EXPECT_NEAR(sum / static_cast<double>(ps.size()), 0.0, 1.0 + 0.1 * c.swing);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, Vibrato,
    ::testing::Values(VibratoCase{"None", 0.0f, 0.0f, 127, 0.0},
                      VibratoCase{"WheelDepthWithWheelDown", 0.0f, 1.0f, 0, 0.0},
                      VibratoCase{"WheelDepthWithWheelUp", 0.0f, 1.0f, 127, 50.0},
                      VibratoCase{"WheelHalfWay", 0.0f, 1.0f, 64, 50.0 * 64 * 0.007874015748},
                      VibratoCase{"LfoDepthAlone", 0.5f, 0.0f, 0, 25.0},
                      VibratoCase{"LfoAndWheelAdd", 0.5f, 1.0f, 127, 75.0}),
    [](const ::testing::TestParamInfo<VibratoCase>& info) { return info.param.name; });

// Portamento speed 0.29936 gives a glide amount of about 0.105: steps of 11 cents every 100
// frames, an octave in 110 steps.
constexpr float kGlideSpeed = 0.29936f;
constexpr double kGlideStepCents = 11.0;

struct GlideRun {
    std::vector<float> out;
    std::size_t secondNote; // frame of the second note-on
};

GlideRun playOctave(bool portamento, bool legato) {
    Patch patch = plainPatch();
    patch[kPortamentoOnOff] = portamento ? 1.0f : 0.0f;
    patch[kPortamentoSpeed] = kGlideSpeed;
    patch[kRelease] = 0.0f;
    Voice voice(patch);
    GlideRun run;
    if (!voice.loaded())
        return run;
    voice.block({noteOn(0, kNote)});
    voice.renderTo(static_cast<std::size_t>(kRate / 2));
    if (!legato) {
        voice.block({noteOff(0, kNote)});
        voice.blocks(8); // asleep
    }
    run.secondNote = voice.out().size();
    voice.block({noteOn(0, kNote + 12)});
    voice.renderTo(run.secondNote + static_cast<std::size_t>(kRate / 2));
    run.out = voice.out();
    return run;
}

TEST(Portamento, LegatoNoteGlidesInStepsAndRestsOnTheTarget) {
    const GlideRun run = playOctave(true, true);
    ASSERT_FALSE(run.out.empty());
    const double glideFrames = std::ceil(1200.0 / kGlideStepCents) * 100.0;
    double previous = -1e9;
    for (const Period& p : periods(run.out, run.secondNote, run.out.size(), 8)) {
        const double t = p.end - static_cast<double>(run.secondNote);
        const double deviation = cents(p.hz, kNoteHz);
        // The steps come every 100 frames of a counter that ran before the note (up to one step
        // early or late); a run of periods averages the glide over its middle.
        const double middle = 0.5 * (p.start + p.end) - static_cast<double>(run.secondNote);
        const double want = std::min(1200.0, kGlideStepCents * middle / 100.0);
        ASSERT_NEAR(deviation, want, 2.0 * kGlideStepCents) << "at frame " << t;
        ASSERT_GE(deviation, previous - kScatterCents) << "the glide turned back at frame " << t;
        previous = deviation;
        if (p.start - static_cast<double>(run.secondNote) > glideFrames + 200.0) {
            ASSERT_NEAR(deviation, 1200.0, kScatterCents) << "not resting on the octave at " << t;
        }
    }
}

TEST(Portamento, JumpsWhenOffOrFromSilence) {
    for (const auto& [portamento, legato] : {std::pair{false, true}, std::pair{true, false}}) {
        const GlideRun run = playOctave(portamento, legato);
        ASSERT_FALSE(run.out.empty());
        // The periods after the first already have the new pitch.
        const std::vector<Period> ps = periods(run.out, run.secondNote, run.out.size(), 8);
        ASSERT_GT(ps.size(), 10u);
        for (std::size_t i = 1; i < ps.size(); ++i)
            ASSERT_NEAR(cents(ps[i].hz, kNoteHz), 1200.0, kScatterCents)
                << "portamento " << portamento << ", legato " << legato << ", period " << i;
    }
}

} // namespace
} // namespace voice
