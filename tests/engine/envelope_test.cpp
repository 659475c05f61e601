/*
 * Drives the envelope through whole blocks of gate samples and compares the levels it writes with
 * the closed formulas they should follow. In a gate signal 2 starts a note, 1 holds it and 0
 * releases it. The level rises towards 1 but is cut at a peak of 0.9, decays to the sustain level,
 * and after the gate falls it shrinks by the release multiplier. Envelope state carries over from
 * one run to the next within a test, and several tests rely on that to continue a held note. The
 * last tests feed in unusable settings and empty blocks.
 */
#include "engine/envelope.h"
#include "tests/engine/ports.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace talvo::test {
namespace {

constexpr float kRate = 44100.0f;
// Factor applied to the level on each frame of the fade that trigger mode puts before a new
// attack.
constexpr double kFade = 0.9934946502680146;

class EnvelopeTest : public ::testing::Test {
protected:
    Envelope envelope;

    // The rate goes in before any time is set, since the multipliers are computed from the rate in
    // force when a time arrives.
    void SetUp() override { envelope.setSampleRate(kRate, 1.0f / kRate); }

    void setTimes(float attack, float decay, float sustain, float release) {
        envelope.setValue(Envelope::Setting::attackTime, attack);
        envelope.setValue(Envelope::Setting::decayTime, decay);
        envelope.setValue(Envelope::Setting::sustainLevel, sustain);
        envelope.setValue(Envelope::Setting::releaseTime, release);
    }

    // Runs one block as long as the gate. The output starts at -99, a level the envelope does not
    // reach, so a frame left unwritten shows up in the comparisons.
    Signal run(Signal gate) {
        Signal out(gate.size(), -99.0f);
        envelope.processBlock(portsOf({&gate}), portsOf({&out}), static_cast<int>(gate.size()));
        return out;
    }
};

TEST_F(EnvelopeTest, MultiplierShrinksTenfoldPerTimeAtTheRateInForce) {
    for (float seconds : {0.001f, 0.25f, 4.999f}) {
        envelope.setValue(Envelope::Setting::attackTime, seconds);
        envelope.setValue(Envelope::Setting::decayTime, seconds);
        envelope.setValue(Envelope::Setting::releaseTime, seconds);
        // A time is the span in which the distance to the target shrinks to a tenth. At 0.001 s
        // that is 44.1 frames, so the multiplier is 10^(-1/44.1), about 0.949.
        const double expected = std::pow(10.0, -1.0 / (seconds * 44100.0));
        EXPECT_NEAR(envelope.attackMultiplier(), expected, 1e-7) << seconds;
        EXPECT_NEAR(envelope.decayMultiplier(), expected, 1e-7) << seconds;
        EXPECT_NEAR(envelope.releaseMultiplier(), expected, 1e-7) << seconds;
    }
    // A new rate alone leaves the multipliers; the times sent again use it.
    const float before = envelope.attackMultiplier();
    envelope.setSampleRate(48000.0f, 1.0f / 48000.0f);
    EXPECT_EQ(envelope.attackMultiplier(), before);
    envelope.setValue(Envelope::Setting::attackTime, 0.25f);
    EXPECT_NEAR(envelope.attackMultiplier(), std::pow(10.0, -1.0 / (0.25 * 48000.0)), 1e-7);
}

// From level 0 the attack gap is m^n after n frames, the rise frame counting as the first.
TEST_F(EnvelopeTest, AttackFromSilenceReachesPeakAfterAboutTheAttackTime) {
    for (float seconds : {0.001f, 0.01f, 0.1f, 1.0f}) {
        // Each time needs an envelope at level 0. The new object has lost its sample rate, so
        // SetUp has to run again before the times are set.
        envelope = Envelope();
        SetUp();
        setTimes(seconds, 1.0f, 0.5f, 1.0f);
        Signal gate{2.0f};
        appendGate(gate, 1.0f, static_cast<int>(seconds * kRate) + 10);
        const Signal level = run(gate);

        int peakFrame = -1;
        const double m = envelope.attackMultiplier();
        // The peak comes when the gap m^n has fallen to 0.1, which by the definition of the
        // multiplier happens after about seconds * kRate frames. peakFrame counts from 1, so
        // level[peakFrame] is the frame after the peak.
        for (int k = 0; k < static_cast<int>(level.size()); ++k) {
            if (level[k] == 0.9f) {
                peakFrame = k + 1;
                break;
            }
            EXPECT_NEAR(level[k], 1.0 - std::pow(m, k + 1), 2e-5) << seconds << " frame " << k;
            ASSERT_LT(level[k], 0.9f);
        }
        ASSERT_GT(peakFrame, 0) << seconds;
        EXPECT_NEAR(peakFrame, seconds * kRate, 1.0) << seconds;
        // The decay begins on the next frame.
        EXPECT_LT(level[peakFrame], 0.9f);
        EXPECT_NEAR(level[peakFrame], 0.9 * envelope.decayMultiplier(), 1e-7);
    }
}

TEST_F(EnvelopeTest, DecayEndsExactlyOnTheSustainLevelAndHoldsIt) {
    setTimes(0.001f, 0.01f, 0.3f, 1.0f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 5000);
    const Signal level = run(gate);
    // The attack takes about 44 frames, and the fall from 0.9 to 0.3 about log10(3) * 441 = 210,
    // so 5000 frames end well inside the sustain.
    EXPECT_EQ(envelope.state(), Envelope::sustain);
    EXPECT_EQ(level.back(), 0.3f);
    // A tenfold fall (0.9 to 0.09) would take 441 frames; down to 0.3 takes less than that.
    int firstSustain = 0;
    while (level[firstSustain] != 0.3f)
        ++firstSustain;
    for (int k = firstSustain; k < static_cast<int>(level.size()); ++k)
        ASSERT_EQ(level[k], 0.3f);

    // A new sustain level in the sustain state waits for the next note.
    envelope.setValue(Envelope::Setting::sustainLevel, 0.6f);
    // The gate stays at 1, which continues the held note without starting a new one.
    EXPECT_EQ(run(Signal(100, 1.0f)).back(), 0.3f);
}

TEST_F(EnvelopeTest, SustainAboveTheDecayStartIsTakenAtTheFirstDecayFrame) {
    setTimes(0.001f, 1.0f, 0.95f, 1.0f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 200);
    const Signal level = run(gate);
    int peak = 0;
    while (level[peak] != 0.9f)
        ++peak;
    // The decay only falls and could not reach 0.95 from 0.9, so the level jumps there in one
    // frame instead of decaying past it.
    EXPECT_EQ(level[peak + 1], 0.95f);
    EXPECT_EQ(level.back(), 0.95f);
}

TEST_F(EnvelopeTest, GateFallReleasesFromTheCurrentLevelOnThatFrame) {
    setTimes(0.1f, 1.0f, 0.5f, 0.05f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 99);
    appendGate(gate, 0.0f, 50);
    const Signal level = run(gate);
    // The gate is held for 100 frames, so index 99 is the last attack frame and index 100 the
    // first of the release. With a 4410-frame attack the level is only about 0.05 by then.
    ASSERT_LT(level[99], 0.9f); // still in the attack
    const double m = envelope.releaseMultiplier();
    // The offset starts at +1e-10 and flips before each release frame is computed.
    double offset = 1.0e-10;
    float expected = level[99];
    for (int k = 100; k < 150; ++k) {
        offset = -offset;
        // Rounds to float on each frame as the envelope does. Carrying the level in double would
        // drift away from the exact equality asked for below.
        expected = static_cast<float>(m * expected + static_cast<float>(offset));
        ASSERT_EQ(level[k], expected) << k;
    }
    EXPECT_EQ(envelope.state(), Envelope::release);
}

TEST_F(EnvelopeTest, TriggerModeFadesANoteOverAHeldOneThenAttacks) {
    setTimes(0.01f, 0.05f, 0.5f, 1.0f);
    envelope.setValue(Envelope::Setting::triggerMode, 1.0f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 20000);
    ASSERT_EQ(run(gate).back(), 0.5f);

    // The 2 arrives while the earlier note is still held at 0.5, which is what makes this a
    // retrigger.
    Signal retrigger{2.0f};
    appendGate(retrigger, 1.0f, 400);
    const Signal level = run(retrigger);
    double expected = 0.5;
    int k = 0;
    // Follows the fade frame by frame until the level is first below 0.1, and leaves k at the
    // first attack frame.
    for (; static_cast<float>(expected) >= 0.1f; ++k) {
        expected = static_cast<float>(expected * kFade);
        ASSERT_EQ(level[k], static_cast<float>(expected)) << k;
    }
    // 0.5 falls below 0.1 after ceil(ln 5 / -ln fade) = 247 frames; the attack starts after.
    EXPECT_EQ(k, 247);
    // The attack starts from the level the fade left, just under 0.1, and not from 0. The gap to 1
    // is therefore about 0.9.
    const double gap = 1.0 - static_cast<float>(expected);
    EXPECT_NEAR(level[k], 1.0 - envelope.attackMultiplier() * gap, 1e-7);
    EXPECT_GT(level[k + 1], level[k]);
}

TEST_F(EnvelopeTest, WithoutTriggerModeANoteOverAHeldOneIsLegato) {
    setTimes(0.01f, 0.05f, 0.5f, 1.0f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 20000);
    appendGate(gate, 2.0f);
    appendGate(gate, 1.0f, 400);
    const Signal level = run(gate);
    // Index 20000 is the last frame before the second 2, so the range covers the note start itself
    // and the 400 frames after it.
    for (int k = 20000; k < static_cast<int>(level.size()); ++k)
        ASSERT_EQ(level[k], 0.5f) << k;
    EXPECT_EQ(envelope.state(), Envelope::sustain);
}

TEST_F(EnvelopeTest, ResetInTheReleaseSilencesAndTheNextNoteAttacksFromZero) {
    setTimes(0.01f, 0.05f, 0.5f, 2.0f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 5000);
    appendGate(gate, 0.0f, 100);
    ASSERT_GT(run(gate).back(), 0.4f);

    envelope.reset();
    EXPECT_EQ(envelope.level(), 0.0f);
    EXPECT_EQ(envelope.state(), Envelope::release);
    const Signal level = run({0.0f, 2.0f, 1.0f});
    // Only the tiny release offset is left. It is lost when subtracted from 1 in float, so the
    // next attack matches one from exactly 0.
    EXPECT_LT(std::fabs(level[0]), 1e-9f);
    EXPECT_EQ(level[1], 1.0f - envelope.attackMultiplier());
}

TEST_F(EnvelopeTest, LongReleaseAlternatesAroundZeroAndNeverTurnsDenormal) {
    setTimes(0.001f, 0.01f, 0.5f, 0.005f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 1000);
    appendGate(gate, 0.0f, 10 * 44100);
    const Signal level = run(gate);
    // Where the level settles: the offset e changes sign each frame, so the size A satisfies A = e
    // - m * A, giving A = e / (1 + m), about 5e-11 here.
    const double floor = 1.0e-10 / (1.0 + envelope.releaseMultiplier());
    // Index 1001 is the first release frame. FP_NORMAL rules out zero as well as denormals.
    for (size_t k = 1001; k < level.size(); ++k)
        ASSERT_EQ(std::fpclassify(level[k]), FP_NORMAL) << k;
    for (size_t k = level.size() - 1000; k < level.size(); ++k) {
        ASSERT_NEAR(std::fabs(level[k]), floor, floor * 1e-3) << k;
        ASSERT_LT(level[k] * level[k - 1], 0.0f) << k;
    }
}

// Hosts may send any float; the envelope must keep a defined level whatever it gets.
TEST_F(EnvelopeTest, UnusableTimesEndTheSegmentAndInfiniteTimesHoldIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float seconds;
        float multiplier;
    };
    // A multiplier of 0 closes the gap in one frame, and 1 never moves the level. 1e-45 is
    // positive but so short that the power underflows to 0.
    for (Case c : {Case{0.0f, 0.0f}, Case{-0.0f, 0.0f}, Case{-1.0f, 0.0f}, Case{nan, 0.0f},
                   Case{-inf, 0.0f}, Case{1e-45f, 0.0f}, Case{inf, 1.0f}}) {
        Envelope e;
        e.setSampleRate(kRate, 1.0f / kRate);
        e.setValue(Envelope::Setting::attackTime, c.seconds);
        e.setValue(Envelope::Setting::decayTime, c.seconds);
        e.setValue(Envelope::Setting::releaseTime, c.seconds);
        EXPECT_EQ(e.attackMultiplier(), c.multiplier) << c.seconds;
        EXPECT_EQ(e.decayMultiplier(), c.multiplier) << c.seconds;
        EXPECT_EQ(e.releaseMultiplier(), c.multiplier) << c.seconds;
        e.setValue(Envelope::Setting::sustainLevel, 0.4f);
        // Two notes with a release between them, so a level spoiled in one segment would be
        // carried into the next and be seen.
        Signal gate{2.0f};
        appendGate(gate, 1.0f, 50);
        appendGate(gate, 0.0f, 50);
        appendGate(gate, 2.0f);
        appendGate(gate, 1.0f, 50);
        Signal out(gate.size());
        e.processBlock(portsOf({&gate}), portsOf({&out}), static_cast<int>(gate.size()));
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << c.seconds;
    }
    // An attack time of 0 reaches the peak on the first frame.
    envelope.setValue(Envelope::Setting::attackTime, 0.0f);
    EXPECT_EQ(run({2.0f}).back(), 0.9f);
}

TEST_F(EnvelopeTest, NonFiniteSustainCountsAsZero) {
    for (float sustain :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        envelope.setValue(Envelope::Setting::sustainLevel, sustain);
        EXPECT_EQ(envelope.sustainLevel(), 0.0f);
    }
    // With decay and release multipliers of 0 the segments end at once, so an infinite sustain
    // level that had been stored would reach the output directly.
    setTimes(0.001f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f);
    Signal gate{2.0f};
    appendGate(gate, 1.0f, 200);
    appendGate(gate, 0.0f, 10);
    appendGate(gate, 2.0f);
    appendGate(gate, 1.0f, 200);
    for (float v : run(gate))
        ASSERT_TRUE(std::isfinite(v));
}

// Zero and negative frame counts must leave both output and state alone. The gate holds a note
// start, so reading even one frame would move the envelope out of the release state it begins in.
TEST_F(EnvelopeTest, NoFramesDoNothing) {
    Signal gate{2.0f};
    Signal out{7.0f};
    envelope.processBlock(portsOf({&gate}), portsOf({&out}), 0);
    envelope.processBlock(portsOf({&gate}), portsOf({&out}), -5);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(envelope.state(), Envelope::release);
}

} // namespace
} // namespace talvo::test
