// A played note through the built plug-in: both outputs carry it, its level follows the
// amplitude envelope (attack to 0.9, decay to the sustain level, release from the end of the
// note) and the engine falls silent after 4.8 release times.
//
// The envelope is read off the output: a twin instance plays the same note with an instant
// attack and a sustain of 0.9 and is never released, so that frame by frame
// level = 0.9 * voice / twin (the oscillator and filter run alike in both).
#include "voice_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace voice {
namespace {

constexpr int kNoteFrame = 100;
constexpr int kHoldBlocks = 40;
constexpr int kAfterBlocks = 40;
constexpr float kAttackV = 0.45f;
constexpr float kDecayV = 0.4f;
constexpr float kSustainV = 0.5f;
constexpr float kReleaseV = 0.3f;

struct Ending {
    const char* name;
    std::vector<Event> events; // sent before block kHoldBlocks
    int releaseFrame;          // frame of that block from which the gate is down
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class NoteEnvelope : public ::testing::TestWithParam<Ending> {};

TEST_P(NoteEnvelope, AttackDecaySustainReleaseThenSleep) {
    const Ending& ending = GetParam();
    Patch patch = plainPatch();
    patch[kAttack] = kAttackV;
    patch[kDecay] = kDecayV;
    patch[kSustain] = kSustainV;
    patch[kRelease] = kReleaseV;
    Voice voice(patch);
    Voice twin(plainPatch());
    ASSERT_TRUE(voice.loaded() && twin.loaded());

    voice.block({noteOn(kNoteFrame, 57)});
    twin.block({noteOn(kNoteFrame, 57)});
    voice.blocks(kHoldBlocks - 1);
    twin.blocks(kHoldBlocks - 1);
    voice.block(ending.events);
    twin.block();
    voice.blocks(kAfterBlocks);
    twin.blocks(kAfterBlocks);
    const std::vector<float>& x = voice.out();
    const std::vector<float>& ref = twin.out();
    ASSERT_TRUE(voice.sameChannels());

    for (int k = 0; k < kNoteFrame; ++k)
        ASSERT_EQ(x[k], 0.0f) << "frame " << k << " before the note";

    const double rate = kRate;
    const double attackFrames = attackSeconds(kAttackV) * rate;
    const double decayFrames = decaySeconds(kDecayV) * rate;
    const double releaseFrames = releaseSeconds(kReleaseV) * rate;
    const double sustainLevelValue = static_cast<float>(sustainLevel(kSustainV));
    const int releaseStart = kHoldBlocks * kBlock + ending.releaseFrame;

    // The level the envelope should have at frame k: the attack counts the note's own frame as
    // its first, the decay starts on the frame after the peak, the release on the gate's fall.
    const double peakFrame = kNoteFrame + std::ceil(attackFrames) - 1.0;
    auto expected = [&](int k) {
        if (k < releaseStart) {
            if (k < peakFrame)
                return 1.0 - std::pow(10.0, -(k - kNoteFrame + 1) / attackFrames);
            return std::max(sustainLevelValue,
                            0.9 * std::pow(10.0, -(k - peakFrame) / decayFrames));
        }
        return sustainLevelValue * std::pow(10.0, -(k - releaseStart + 1) / releaseFrames);
    };

    // Frame by frame over the note and three release times, skipping frames where the twin is
    // near a zero crossing and the two frames around the peak, which rounding may move.
    const int checkedEnd = releaseStart + static_cast<int>(3.0 * releaseFrames);
    double peak = 0.0;
    int compared = 0;
    for (int k = kNoteFrame + 64; k < checkedEnd; ++k) {
        if (std::fabs(ref[k]) < 0.1f || std::fabs(k - peakFrame) <= 2.0)
            continue;
        const double level = 0.9 * x[k] / ref[k];
        const double want = expected(k);
        peak = std::max(peak, level);
        ASSERT_NEAR(level, want, 5.0e-4 + 2.0e-3 * want) << ending.name << ", frame " << k;
        ++compared;
    }
    EXPECT_GT(compared, 10000);
    EXPECT_NEAR(peak, 0.9, 1.0e-3);
    // The sustain is held exactly.
    for (int k = releaseStart - 4 * kBlock; k < releaseStart; ++k) {
        if (std::fabs(ref[k]) < 0.1f)
            continue;
        ASSERT_NEAR(0.9 * x[k] / ref[k], sustainLevelValue, 1.0e-5) << "frame " << k;
    }

    // Asleep from the first block that starts with more than 4.8 release times counted, from the
    // start of the block that ended the note; the block in which the count passes the threshold
    // is still rendered (however quietly), and so is every block before it.
    const auto threshold =
        static_cast<long>(releaseSeconds(kReleaseV) * static_cast<double>(kRate) * 4.8);
    const int firstSilentBlock = kHoldBlocks + static_cast<int>(threshold / kBlock) + 1;
    ASSERT_LT(firstSilentBlock, kHoldBlocks + kAfterBlocks);
    const auto blockOf = [&](int b) {
        return std::vector<float>(x.begin() + b * kBlock, x.begin() + (b + 1) * kBlock);
    };
    const std::vector<float> lastSounding = blockOf(firstSilentBlock - 1);
    EXPECT_TRUE(
        std::any_of(lastSounding.begin(), lastSounding.end(), [](float v) { return v != 0.0f; }));
    for (std::size_t k = static_cast<std::size_t>(firstSilentBlock) * kBlock; k < x.size(); ++k)
        ASSERT_EQ(x[k], 0.0f) << "frame " << k << " after the release";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, NoteEnvelope,
    ::testing::Values(Ending{"NoteOff", {noteOff(300, 57)}, 300},
                      Ending{"NoteOnWithVelocityZero", {noteOn(300, 57, 0)}, 300},
                      // All notes off closes the gate for the whole block it arrives in.
                      Ending{"AllNotesOff", {controller(300, 123, 0)}, 0},
                      // Events on another channel end the note alike.
                      Ending{"NoteOffOnChannel16", {{300, 0x8F, 57, 64}}, 300}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

// The envelope's rules restated, one frame at a time, driven by the gate the notes give.
class EnvelopeModel {
public:
    EnvelopeModel(float attackV, float decayV, float sustainV, bool triggerMode)
        : attack_(multiplier(attackSeconds(attackV))), decay_(multiplier(decaySeconds(decayV))),
          sustain_(static_cast<float>(sustainLevel(sustainV))), triggerMode_(triggerMode) {}

    double step(double gate) {
        const double rise = gate - previousGate_;
        previousGate_ = gate;
        if (rise > 1.5) {
            state_ = State::attack;
            gap_ = 1.0 - level_;
        } else if (rise > 0.5 && triggerMode_) {
            state_ = State::fade;
        }
        switch (state_) {
        case State::attack:
            gap_ *= attack_;
            level_ = 1.0 - gap_;
            if (level_ >= 0.9) {
                level_ = 0.9;
                state_ = State::decay;
            }
            break;
        case State::decay:
            level_ *= decay_;
            if (level_ <= sustain_) {
                level_ = sustain_;
                state_ = State::sustain;
            }
            break;
        case State::sustain:
            break;
        case State::fade:
            level_ *= 0.9934946502680146;
            if (level_ < 0.1) {
                gap_ = 1.0 - level_;
                state_ = State::attack;
            }
            break;
        }
        return level_;
    }

private:
    enum class State { attack, decay, sustain, fade };
    static double multiplier(double seconds) {
        return std::exp(-2.30258509 / (seconds * static_cast<double>(kRate)));
    }
    double attack_, decay_, sustain_;
    bool triggerMode_;
    State state_ = State::sustain;
    double previousGate_ = 0.0, gap_ = 1.0, level_ = 0.0;
};

// A second key over a held one: with "Trigger Mode" on the level fades quickly below 0.1 and
// attacks again; without it the note goes on untouched (legato).
class LegatoNote : public ::testing::TestWithParam<bool> {};

TEST_P(LegatoNote, RetriggersOnlyInTriggerMode) {
    const bool triggerModeOn = GetParam();
    Patch patch = plainPatch();
    patch[kAttack] = 0.3f;
    patch[kDecay] = 0.2f;
    patch[kSustain] = kSustainV;
    patch[kTriggerMode] = triggerModeOn ? 1.0f : 0.0f;
    Voice voice(patch);
    Voice twin(plainPatch()); // instant attack, sustain 0.9, legato
    ASSERT_TRUE(voice.loaded() && twin.loaded());
    const int secondNoteBlock = 20;
    const int secondNoteFrame = 200;
    for (Voice* v : {&voice, &twin}) {
        v->block({noteOn(0, 57)});
        v->blocks(secondNoteBlock - 1);
        v->block({noteOn(secondNoteFrame, 60)});
        v->blocks(20);
    }
    EnvelopeModel model(0.3f, 0.2f, kSustainV, triggerModeOn);
    const int second = secondNoteBlock * kBlock + secondNoteFrame;
    const std::vector<float>& x = voice.out();
    const std::vector<float>& ref = twin.out();
    int compared = 0;
    int segmentEnds = 0;
    double lowest = 1.0;
    for (int k = 0; k < static_cast<int>(x.size()); ++k) {
        const double want = model.step(k == 0 || k == second ? 2.0 : 1.0);
        if (k < 64 || std::fabs(ref[k]) < 0.1f)
            continue;
        const double level = 0.9 * x[k] / ref[k];
        if (k > second)
            lowest = std::min(lowest, level);
        // Rounding may move the end of a segment by a frame: a few frames may be a step off.
        if (std::fabs(level - want) > 5.0e-4 + 2.0e-3 * want) {
            ++segmentEnds;
            ASSERT_NEAR(level, want, 0.02) << "frame " << k;
        }
        ++compared;
    }
    EXPECT_GT(compared, 10000);
    EXPECT_LE(segmentEnds, 6);
    if (triggerModeOn)
        EXPECT_LT(lowest, 0.1);
    else
        EXPECT_NEAR(lowest, static_cast<float>(sustainLevel(kSustainV)), 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P(TriggerMode, LegatoNote, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "On" : "Off";
                         });

// A release of a held key that is not sounding leaves the note in its sustain.
TEST(NoteEnvelope, ReleasingAKeyThatIsNotSoundingKeepsTheNote) {
    Patch patch = plainPatch();
    patch[kSustain] = kSustainV;
    patch[kRelease] = 0.0f;
    Voice voice(patch);
    Voice twin(patch);
    ASSERT_TRUE(voice.loaded() && twin.loaded());
    voice.block({noteOn(0, 45), noteOn(10, 57)});
    twin.block({noteOn(0, 45), noteOn(10, 57)});
    voice.blocks(20);
    twin.blocks(20);
    voice.block({noteOff(5, 45)});
    twin.block();
    voice.blocks(20);
    twin.blocks(20);
    EXPECT_EQ(voice.out(), twin.out());
}

// Once asleep, a note wakes the engine for its whole block: the frames before the note carry
// what is left of the last release (far below hearing), not the exact zeros of a sleeping
// engine; from the note's frame on, the new attack.
TEST(NoteEnvelope, ANoteAfterSleepWakesItsWholeBlock) {
    Patch patch = plainPatch();
    patch[kRelease] = 0.0f; // 5 ms: asleep after 24 ms
    Voice voice(patch);
    ASSERT_TRUE(voice.loaded());
    voice.block({noteOn(0, 57)});
    voice.blocks(4);
    voice.block({noteOff(0, 57)});
    voice.blocks(8);
    const std::size_t asleepFrom = voice.out().size() - kBlock;
    for (std::size_t k = asleepFrom; k < voice.out().size(); ++k)
        ASSERT_EQ(voice.out()[k], 0.0f);
    const std::size_t wakeBlock = voice.out().size();
    voice.block({noteOn(400, 57)});
    const std::vector<float>& x = voice.out();
    float before = 0.0f;
    for (std::size_t k = wakeBlock; k < wakeBlock + 400; ++k)
        before = std::max(before, std::fabs(x[k]));
    EXPECT_GT(before, 0.0f);
    EXPECT_LT(before, 1.0e-3f);
    float after = 0.0f;
    for (std::size_t k = wakeBlock + 400; k < x.size(); ++k)
        after = std::max(after, std::fabs(x[k]));
    EXPECT_GT(after, 0.1f);
}

// Two keys struck in one frame and the upper one released in it, as the first notes of the
// plug-in's life: the voice is handed back to the lower key and must sound at the velocity of
// the keys just struck (linear curve), not at a velocity left from before (here none).
TEST(NoteEnvelope, KeysStruckAndReleasedInOneFrameSound) {
    Patch patch = plainPatch();
    patch[kVelocityCurve] = 0.5f;
    patch[kTriggerMode] = 1.0f;
    Voice voice(patch);
    ASSERT_TRUE(voice.loaded());
    voice.block({noteOn(10, 57, 100), noteOn(10, 64, 64), noteOff(10, 64)});
    voice.blocks(8);
    float peak = 0.0f;
    for (float v : voice.out())
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
}

} // namespace
} // namespace voice
