// Tunings through the built plug-in, handed over as a host would (effVendorSpecific): a
// twelve-tone scale plays bit for bit as no tuning; other scales play every key at its computed
// pitch, under transposes, fine tune and bend; unmapped keys are silent; the glide between tuned
// notes runs evenly in cents.
#include "tests/support/tuning_files.h"
#include "tuning/tuning_payload.h"
#include "voice_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace voice {
namespace {

using namespace tuning_files;

bool tune(Voice& voice, const std::string& scale, const std::string& map = "") {
    const std::string payload = talvo::tuningPayload(scale, map);
    return voice.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningSelector,
                                   static_cast<vst2::VstIntPtr>(payload.size()),
                                   const_cast<char*>(payload.data())) == 1;
}

// All three oscillators, each with a transpose, fine tune and bend range of its own, under the
// LFO's vibrato, with portamento: a phrase with legato, bend and the wheel. `before`: a scale
// taken (with the wheel at rest, before any note) ahead of `scale`.
std::vector<float> busyPhrase(const std::string* scale, const std::string* before = nullptr) {
    Patch patch = plainPatch();
    patch[kOsc2OnOff] = 1.0f;
    patch[kOsc3OnOff] = 1.0f;
    patch[kOsc2Level] = patch[kOsc1Level];
    patch[kOsc3Level] = patch[kOsc1Level];
    patch[kOsc1Transpose] = semitones(-12);
    patch[kOsc2Transpose] = semitones(7);
    patch[kOsc2FineTune] = 0.63f;
    patch[kOsc3FineTune] = 0.21f;
    patch[kOsc1PitchBendRange] = semitones(2);
    patch[kOsc3PitchBendRange] = semitones(-5);
    patch[kOsc1LfoMod] = 0.3f;
    patch[kOsc2ModWheel] = 0.7f;
    patch[kLfo1Speed] = lfoRate(5.3);
    patch[kPortamentoOnOff] = 1.0f;
    patch[kPortamentoSpeed] = 0.4f;
    Voice voice(patch);
    if (!voice.loaded())
        return {};
    if (before) {
        EXPECT_TRUE(tune(voice, *before));
        voice.block({controller(0, 1, 0)});
    }
    if (scale) {
        EXPECT_TRUE(tune(voice, *scale));
    }
    voice.block({noteOn(0, 45), controller(100, 1, 90)});
    voice.blocks(20);
    voice.block({noteOn(10, 52), bend(300, 17, 90)});
    voice.blocks(20);
    voice.block({noteOn(5, 64), noteOff(6, 52), bend(200, 0, 20)});
    voice.blocks(20);
    voice.block({noteOff(0, 64), noteOn(400, 33)});
    voice.blocks(30);
    voice.block({noteOff(0, 45), noteOff(1, 33)});
    voice.blocks(30);
    return voice.out();
}

TEST(Tuning, ATwelveToneScaleOnTheStandardMapPlaysBitForBitAsNoTuning) {
    const std::vector<float> untuned = busyPhrase(nullptr);
    ASSERT_FALSE(untuned.empty());
    EXPECT_EQ(busyPhrase(&kTwelveTone), untuned);
    const std::string nineteen = equalScale(19);
    EXPECT_NE(busyPhrase(&nineteen), untuned);
    // Once a scale with fractions of a cent has been taken, the oscillators keep fractions from
    // then on: whole-cent pitches sound as they did.
    EXPECT_EQ(busyPhrase(&kTwelveTone, &nineteen), busyPhrase(&kTwelveTone, &kTwelveTone));
}

struct Oscillator {
    int transpose;  // semitones
    float fineTune; // the parameter's value
    int fineCents;  // its whole cents
    int bendRange;  // semitones, with the bend all the way up; 0 for no bend
};

// Every key, one after another, measured from the zero crossings of 0.93 s each.
struct Measured {
    int key;
    double hz;
};
std::vector<Measured> playKeys(const std::string& scale, const std::string& map, int first,
                               int last, const Oscillator& osc) {
    Patch patch = plainPatch();
    patch[kOsc1Transpose] = semitones(osc.transpose);
    patch[kOsc1FineTune] = osc.fineTune;
    patch[kOsc1PitchBendRange] = semitones(osc.bendRange);
    Voice voice(patch);
    std::vector<Measured> measured;
    if (!voice.loaded() || !tune(voice, scale, map)) {
        ADD_FAILURE() << "the tuning was not taken";
        return measured;
    }
    if (osc.bendRange != 0)
        voice.block({bend(0, 127, 127)});
    // A note ahead of the first measured: the integrated wave's offset settles after a start
    // from silence over a second or so, and moves the crossings while it does. It moves them
    // after each change of key too, by a tenth of a cent at the lowest keys a fifth of a second
    // on: each key is measured from 1.5 s on.
    constexpr std::size_t kSettle = 66150, kFrames = 40960;
    int previous = first;
    voice.block({noteOn(0, previous)});
    voice.renderTo(2 * static_cast<std::size_t>(kRate));
    for (int key = first; key <= last; ++key) {
        const std::vector<Event> events = {noteOff(0, previous), noteOn(0, key)};
        const std::size_t start = voice.out().size();
        voice.block(events);
        voice.renderTo(start + kSettle + kFrames);
        measured.push_back({key, steadyHz(voice.out(), start + kSettle, voice.out().size())});
        previous = key;
    }
    return measured;
}

// Expected: the key's exact pitch moved by the oscillator's transpose and fine tune, and by the
// bend in whole cents (the pitch mixer's sum is floored to whole cents above the tuned note, as
// above an untuned one).
void checkKeys(const std::vector<Measured>& measured, const Oscillator& osc, double (*exactHz)(int),
               bool (*keyMapped)(int)) {
    // The bend as the MIDI intake and the pitch mixer compute it, in single precision.
    const float bendValue = static_cast<float>(16383 * 0.00012208521548040532 - 1.0);
    const double bendCents =
        std::floor(static_cast<double>(osc.bendRange * 100.0f) * static_cast<double>(bendValue));
    int checked = 0;
    for (const Measured& m : measured) {
        if (!keyMapped(m.key))
            continue;
        ++checked;
        const double expected =
            pitchOf(exactHz(m.key)) + osc.transpose * 100.0 + osc.fineCents + bendCents;
        EXPECT_NEAR(cents(m.hz, engineHz(expected)), 0.0, 0.1) << "key " << m.key;
    }
    EXPECT_GT(checked, 40);
}

const Oscillator kOscillators[] = {
    {7, 0.735f, 23, 0},
    {-12, 0.33f, -17, 2},
};

TEST(Tuning, NineteenToneEqualPlaysEveryKeyAtItsPitch) {
    for (const Oscillator& osc : kOscillators)
        checkKeys(
            playKeys(equalScale(19), "", 36, 96, osc), osc,
            [](int key) { return 440.0 * std::pow(2.0, (key - 69) / 19.0); },
            [](int) { return true; });
}

TEST(Tuning, JustIntonationThroughAKeyboardMapPlaysEveryMappedKeyAtItsPitch) {
    for (const Oscillator& osc : kOscillators)
        checkKeys(playKeys(kJust, kJustMap, 36, 96, osc), osc, justHz, [](int key) {
            int octave = 0;
            return justDegree(key, octave) >= 0;
        });
}

TEST(Tuning, AnUnmappedKeyPlaysNothing) {
    Voice voice(plainPatch());
    ASSERT_TRUE(voice.loaded());
    ASSERT_TRUE(tune(voice, kJust, kJustMap));
    int octave = 0;
    ASSERT_LT(justDegree(68, octave), 0);
    voice.block({noteOn(0, 68)});
    voice.blocks(8);
    for (float sample : voice.out())
        ASSERT_EQ(sample, 0.0f);
    // Over a held key it changes nothing: the voice keeps sounding at the held key's pitch (each
    // measured a second after the last change, when the wave's offset has settled).
    const std::size_t second = static_cast<std::size_t>(kRate);
    const std::size_t held = voice.out().size();
    voice.block({noteOn(0, 60)});
    voice.renderTo(held + 2 * second);
    const std::size_t over = voice.out().size();
    voice.block({noteOn(0, 68)});
    voice.renderTo(over + second);
    EXPECT_NEAR(cents(steadyHz(voice.out(), over, voice.out().size()),
                      steadyHz(voice.out(), held + second, over)),
                0.0, 0.1);
}

// Two seconds of key `from`, then a glide of one cent every 100 frames over `span` cents to key
// `to`, under `scale`, and two seconds after it; `start`: the glide's first frame.
struct Glide {
    std::vector<float> out;
    std::size_t start = 0;
};
Glide glide(const std::string& scale, int from, int to, double span) {
    Patch patch = plainPatch();
    patch[kPortamentoOnOff] = 1.0f;
    patch[kPortamentoSpeed] = 0.0f;
    Voice voice(patch);
    if (!voice.loaded() || !tune(voice, scale)) {
        ADD_FAILURE() << "no voice, or the tuning was not taken";
        return {};
    }
    const std::size_t second = static_cast<std::size_t>(kRate);
    voice.block({noteOn(0, from)});
    voice.renderTo(2 * second);
    const std::size_t start = voice.out().size();
    voice.block({noteOn(0, to)});
    voice.renderTo(start + static_cast<std::size_t>(span * 100.0) + 2 * second);
    return {voice.out(), start};
}

// The cycles a wave goes through from frame `from` to frame `to`, counted by its rising zero
// crossings and interpolated between them.
double cycles(const std::vector<float>& out, std::size_t from, std::size_t to) {
    const std::vector<double> zeros = risingZeros(out, from - 4000, to + 4000);
    const auto phase = [&](double t) {
        const auto next = std::upper_bound(zeros.begin(), zeros.end(), t);
        if (next == zeros.begin() || next == zeros.end())
            return 0.0;
        const double at = *(next - 1);
        return static_cast<double>(next - zeros.begin()) + (t - at) / (*next - at);
    };
    return phase(static_cast<double>(to)) - phase(static_cast<double>(from));
}

TEST(Tuning, TheGlideBetweenTunedNotesPassesTheirLogPitchMidpointHalfway) {
    // 19-tone keys 75 and 55, 947/1000 and 789/1000 of a cent above whole cents, and a scale of
    // whole 63-cent steps that puts them on those whole cents.
    std::string wholeSteps = "! 63 cent steps\n63 cent steps\n19\n";
    for (int step = 1; step < 19; ++step)
        wholeSteps += std::to_string(63 * step) + ".0\n";
    wholeSteps += "2/1\n";
    const auto keyPitch = [](int key) { return pitchOf(440.0 * std::pow(2.0, (key - 69) / 19.0)); };
    const double from = keyPitch(75), to = keyPitch(55), span = from - to;
    const Glide tuned = glide(equalScale(19), 75, 55, span);
    const Glide whole = glide(wholeSteps, 75, 55, std::floor(from) - std::floor(to));
    ASSERT_FALSE(tuned.out.empty() || whole.out.empty());
    ASSERT_EQ(tuned.start, whole.start);
    const std::size_t start = tuned.start, second = static_cast<std::size_t>(kRate);
    const std::size_t end = start + static_cast<std::size_t>(span * 100.0);
    EXPECT_NEAR(cents(steadyHz(tuned.out, second, start), engineHz(from)), 0.0, 0.1);
    EXPECT_NEAR(cents(steadyHz(tuned.out, end + second, tuned.out.size()), engineHz(to)), 0.0, 0.1);
    // Halfway the glide has moved half the span, to within its 100-frame grid of steps: over the
    // 40 steps about it the mean pitch is the midpoint's.
    const std::size_t half = start + static_cast<std::size_t>(span * 50.0);
    const double halfway = cycles(tuned.out, half - 2000, half + 2000) * kRate / 4000.0;
    EXPECT_NEAR(cents(halfway, engineHz(0.5 * (from + to))), 0.0, 1.0);
    // The whole-cent glide steps alike: the tuned one keeps its fraction all the way, and goes
    // through that many more cycles.
    const double ratio =
        cycles(tuned.out, start + 1000, end - 1000) / cycles(whole.out, start + 1000, end - 1000);
    EXPECT_NEAR(1200.0 * std::log2(ratio), from - std::floor(from), 0.1);
}

TEST(Tuning, RefusedPayloadsChangeNothing) {
    Voice untuned(plainPatch());
    Voice refused(plainPatch());
    ASSERT_TRUE(untuned.loaded() && refused.loaded());
    const std::string bad[] = {"bad\n0\n", "bad\n1\n0/1\n", tuningPayload(kJust, "12\n300\n")};
    for (const std::string& payload : bad)
        EXPECT_EQ(refused.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningSelector,
                                            static_cast<vst2::VstIntPtr>(payload.size()),
                                            const_cast<char*>(payload.data())),
                  0);
    // Lengths out of bounds, or without text.
    char byte = 'x';
    for (vst2::VstIntPtr size : {vst2::VstIntPtr{-1}, vst2::VstIntPtr{talvo::kMaxTuningBytes + 1},
                                 vst2::VstIntPtr{-2147483647}})
        EXPECT_EQ(
            refused.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningSelector, size, &byte),
            0);
    EXPECT_EQ(refused.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningSelector, 5), 0);
    for (Voice* voice : {&untuned, &refused}) {
        voice->block({noteOn(0, 57)});
        voice->blocks(8);
    }
    EXPECT_EQ(refused.out(), untuned.out());
    // A length of 0 returns to the equal temperament.
    ASSERT_TRUE(tune(refused, equalScale(19)));
    EXPECT_EQ(refused.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningSelector, 0), 1);
}

// The payload playing is read back as it was given, and only into a buffer that holds it; a
// refused payload leaves it as it was.
TEST(Tuning, ThePayloadPlayingIsCopiedOutOnlyIntoABufferThatHoldsIt) {
    Voice voice(plainPatch());
    ASSERT_TRUE(voice.loaded());
    const auto copy = [&](vst2::VstIntPtr capacity, void* buffer) {
        return voice.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningCopySelector,
                                       capacity, buffer);
    };
    EXPECT_EQ(copy(0, nullptr), 0);
    const std::string payload = tuningPayload(kJust, kJustMap);
    ASSERT_TRUE(tune(voice, kJust, kJustMap));
    const auto size = static_cast<vst2::VstIntPtr>(payload.size());
    std::string buffer(payload.size() + 8, '#');
    for (vst2::VstIntPtr capacity :
         {size - 1, vst2::VstIntPtr{0}, vst2::VstIntPtr{-1}, vst2::VstIntPtr{-2147483647}}) {
        EXPECT_EQ(copy(capacity, buffer.data()), size) << capacity;
        EXPECT_EQ(buffer, std::string(buffer.size(), '#')) << capacity;
    }
    EXPECT_EQ(copy(size, nullptr), size);
    EXPECT_FALSE(tune(voice, "bad\n0\n"));
    EXPECT_EQ(copy(size, buffer.data()), size);
    EXPECT_EQ(buffer, payload + std::string(8, '#'));
    EXPECT_EQ(voice.plugin().dispatch(vst2::effVendorSpecific, talvo::kTuningSelector, 0), 1);
    EXPECT_EQ(copy(size, buffer.data()), 0);
}

} // namespace
} // namespace voice
