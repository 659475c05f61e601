// The pitch path through the built plug-in: the frequency that comes out for a note under
// transpose, fine tune and pitch bend, vibrato from the LFO and the modulation wheel, the pulse
// width under LFO 1, each on every oscillator, and the portamento between legato notes.
#include "voice_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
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

// An oscillator's own parameters, whichever of the three it is.
enum class Own {
    waveform,
    pulseWidth,
    transpose,
    fineTune,
    level,
    onOff,
    lfoPwm,
    lfoMod,
    bendRange,
    modWheel
};

ParamId paramOf(int osc, Own own) {
    // Each oscillator's six settings form a group, one group after the other; the four
    // modulation depths of the three oscillators lie side by side.
    constexpr int group = kOsc2Waveform - kOsc1Waveform;
    struct Place {
        ParamId first;
        int step;
    };
    // In the order of Own.
    constexpr Place places[] = {{kOsc1Waveform, group},   {kOsc1Pulsewidth, group},
                                {kOsc1Transpose, group},  {kOsc1FineTune, group},
                                {kOsc1Level, group},      {kOsc1OnOff, group},
                                {kOsc1LfoPwm, 1},         {kOsc1LfoMod, 1},
                                {kOsc1PitchBendRange, 1}, {kOsc1ModWheel, 1}};
    const Place& place = places[static_cast<int>(own)];
    return ParamId(place.first + place.step * osc);
}

// The plain patch with oscillator `osc` (0, 1 or 2) sounding alone in oscillator 1's place, and
// its own settings as given.
Patch soloPatch(int osc, const std::vector<std::pair<Own, float>>& settings = {}) {
    Patch patch = plainPatch();
    for (Own own : {Own::waveform, Own::pulseWidth, Own::transpose, Own::fineTune, Own::level,
                    Own::onOff, Own::bendRange})
        patch[paramOf(osc, own)] = patch[paramOf(0, own)];
    if (osc != 0)
        patch[kOsc1OnOff] = 0.0f;
    for (const auto& [own, value] : settings)
        patch[paramOf(osc, own)] = value;
    return patch;
}

// The tables below run on each oscillator: the engine fills the three pitch paths one by one.
constexpr int kOscillators[] = {0, 1, 2};

template <class Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, int>>& info) {
    return std::string(std::get<0>(info.param).name) + "Osc" +
           std::to_string(std::get<1>(info.param) + 1);
}

struct PitchCase {
    const char* name;
    std::vector<std::pair<Own, float>> settings;
    std::vector<Event> events; // after the note-on, in the same block
    double cents;              // expected offset from the note
};

void PrintTo(const PitchCase& c, std::ostream* os) {
    *os << c.name;
}

class SteadyPitch : public ::testing::TestWithParam<std::tuple<PitchCase, int>> {};

TEST_P(SteadyPitch, FrequencyOfTheNote) {
    const auto& [c, osc] = GetParam();
    Voice voice(soloPatch(osc, c.settings));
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
    ::testing::Combine(
        ::testing::Values(
            PitchCase{"Plain", {}, {}, 0.0},
            PitchCase{"TransposeOctaveUp", {{Own::transpose, semitones(12)}}, {}, 1200.0},
            PitchCase{"TransposeFifthDown", {{Own::transpose, semitones(-7)}}, {}, -700.0},
            PitchCase{"FineTuneUp", {{Own::fineTune, 1.0f}}, {}, 50.0},
            PitchCase{"FineTuneDown", {{Own::fineTune, 0.0f}}, {}, -50.0},
            PitchCase{
                "BendDownTwoSemitones", {{Own::bendRange, semitones(2)}}, {bend(0, 0, 0)}, -200.0},
            PitchCase{"BendUpTwoSemitones",
                      {{Own::bendRange, semitones(2)}},
                      {bend(0, 127, 127)},
                      200.0 * (1.0 + 1.0 / 8191.0)},
            // The centre position rests exactly, whatever the range.
            PitchCase{"BendCentre", {{Own::bendRange, semitones(24)}}, {bend(0, 0, 64)}, 0.0},
            // A negative range turns the bend around.
            PitchCase{
                "NegativeBendRange", {{Own::bendRange, semitones(-12)}}, {bend(0, 0, 0)}, 1200.0},
            PitchCase{"BendWithTranspose",
                      {{Own::transpose, semitones(-12)}, {Own::bendRange, semitones(12)}},
                      {bend(0, 0, 96)},
                      -1200.0 + 1200.0 * (12288.0 / 8191.0 - 1.0)}),
        ::testing::ValuesIn(kOscillators)),
    caseName<PitchCase>);

// Vibrato: LFO 1's sine (+-0.5) times (wheel depth * wheel + LFO depth) cents.
struct VibratoCase {
    const char* name;
    float lfoDepth;   // "Osc n Lfo Mod"
    float wheelDepth; // "Osc n Mod Wheel"
    int wheel;        // controller 1
    double swing;     // expected peak deviation in cents
};

void PrintTo(const VibratoCase& c, std::ostream* os) {
    *os << c.name;
}

class Vibrato : public ::testing::TestWithParam<std::tuple<VibratoCase, int>> {};

TEST_P(Vibrato, SwingOfThePeriods) {
    const auto& [c, osc] = GetParam();
    Patch patch = soloPatch(osc, {{Own::lfoMod, c.lfoDepth}, {Own::modWheel, c.wheelDepth}});
    patch[kLfo1Waveform] = 0.0f; // sine
    patch[kLfo1Speed] = lfoRate(2.0);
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
    ::testing::Combine(
        ::testing::Values(VibratoCase{"None", 0.0f, 0.0f, 127, 0.0},
                          VibratoCase{"WheelDepthWithWheelDown", 0.0f, 1.0f, 0, 0.0},
                          VibratoCase{"WheelDepthWithWheelUp", 0.0f, 1.0f, 127, 50.0},
                          VibratoCase{"WheelHalfWay", 0.0f, 1.0f, 64, 50.0 * 64 * 0.007874015748},
                          VibratoCase{"LfoDepthAlone", 0.5f, 0.0f, 0, 25.0},
                          VibratoCase{"LfoAndWheelAdd", 0.5f, 1.0f, 127, 75.0}),
        ::testing::ValuesIn(kOscillators)),
    caseName<VibratoCase>);

// Width modulation: the pulse is low for its width of each cycle, and LFO 1's sine (+-0.5)
// times half of "Osc n Lfo Pwm" moves the width about its setting; the pitch stays.
struct WidthCase {
    const char* name;
    float pulseWidth, lfoPwm;
    double lowest, highest; // expected extremes of the width
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class WidthModulation : public ::testing::TestWithParam<std::tuple<WidthCase, int>> {};

TEST_P(WidthModulation, LowFractionOfEachCycle) {
    const auto& [c, osc] = GetParam();
    Patch patch = soloPatch(
        osc, {{Own::waveform, 1.0f}, {Own::pulseWidth, c.pulseWidth}, {Own::lfoPwm, c.lfoPwm}});
    patch[kLfo1Waveform] = 0.0f; // sine
    patch[kLfo1Speed] = lfoRate(2.0);
    Voice voice(patch);
    ASSERT_TRUE(voice.loaded());
    voice.block({noteOn(0, kNote)});
    voice.renderTo(static_cast<std::size_t>(kRate) + 4096);
    // Windows one cycle long (200 frames of 200.4): the fraction below the middle of each
    // window's swing is the width, whatever the window's phase.
    const std::vector<float>& x = voice.out();
    const std::size_t cycle = static_cast<std::size_t>(kRate / kNoteHz);
    double lowest = 1.0, highest = 0.0;
    for (std::size_t from = 4096; from + cycle <= x.size(); from += cycle) {
        const auto [low, high] = std::minmax_element(x.begin() + from, x.begin() + from + cycle);
        const float middle = 0.5f * (*low + *high);
        const auto below = std::count_if(x.begin() + from, x.begin() + from + cycle,
                                         [middle](float v) { return v < middle; });
        const double fraction = static_cast<double>(below) / cycle;
        lowest = std::min(lowest, fraction);
        highest = std::max(highest, fraction);
    }
    EXPECT_NEAR(lowest, c.lowest, 0.02);
    EXPECT_NEAR(highest, c.highest, 0.02);
    const double hz = frequency(x, 4096, x.size());
    EXPECT_NEAR(cents(hz, kNoteHz), 0.0, 1.0) << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Depths, WidthModulation,
    ::testing::Combine(::testing::Values(WidthCase{"None", 0.3f, 0.0f, 0.3, 0.3},
                                         WidthCase{"Full", 0.5f, 1.0f, 0.25, 0.75},
                                         WidthCase{"Half", 0.4f, 0.5f, 0.275, 0.525}),
                       ::testing::ValuesIn(kOscillators)),
    caseName<WidthCase>);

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

// The render pass keeps the pitch paths' depths from block to block and reads them again only
// after a setting moved. A depth changed between blocks, before the bend or the wheel it scales
// moves, must play from the next block as in an instance set up with it: while the control
// stands at zero the depth does not change the sound, so the two are alike up to the change.
TEST(PitchPathSettings, AChangedDepthPlaysFromTheNextBlock) {
    struct Case {
        const char* name;
        int firstParameter; // oscillator 1's; the others follow
        float before, after;
        Event control;
    };
    const Case cases[] = {
        {"bend range", kOsc1PitchBendRange, semitones(0), semitones(5), bend(0, 0, 127)},
        {"wheel depth", kOsc1ModWheel, 0.0f, 0.8f, controller(0, 1, 127)},
    };
    for (const Case& c : cases) {
        for (int osc = 0; osc < 3; ++osc) {
            SCOPED_TRACE(std::string(c.name) + ", oscillator " + std::to_string(osc + 1));
            const int parameter = c.firstParameter + osc;
            Patch before = fullPatch();
            before[static_cast<std::size_t>(parameter)] = c.before;
            Patch after = before;
            after[static_cast<std::size_t>(parameter)] = c.after;
            Voice changed(before), unchanged(before), fresh(after);
            ASSERT_TRUE(changed.loaded() && unchanged.loaded() && fresh.loaded());
            for (Voice* voice : {&changed, &unchanged, &fresh}) {
                voice->block({noteOn(0, kNote)});
                voice->blocks(3);
            }
            changed.plugin().setParameter(parameter, c.after);
            for (Voice* voice : {&changed, &unchanged, &fresh}) {
                voice->block({c.control});
                voice->blocks(3);
            }
            ASSERT_EQ(changed.out(), fresh.out());
            ASSERT_NE(unchanged.out(), fresh.out()) << "the depth changes nothing here";
        }
    }
}

} // namespace
} // namespace voice
