/*
 * Feeds MIDI events to a MidiIntake and compares the pitch, gate, velocity, gain, wheel and bend
 * it writes per frame with worked values. send() updates the held keys and the sleep countdown at
 * once and queues timed entries; block() then takes those entries at their frames. Checks between
 * the two calls therefore see the first effect without the second. Stack, queue, signal levels and
 * countdown stay in the rig between blocks, so the order of sends and blocks matters. Case tables
 * cover sequences, curves, trigger modes and bend bytes; single tests cover bad input, sleep,
 * overflow and slicing.
 */
#include "shell/midi_intake.h"

#include "engine/allocation.h"
#include "tests/support/midi_intake_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace talvo {
namespace {

using test_support::bend;
using test_support::cc;
using test_support::Ev;
using test_support::EventList;
using test_support::off;
using test_support::on;
using test_support::Signals;

// The intake with the two parameter values it reads.
struct Rig : test_support::IntakeRig {
    // At 0 a note struck while another sounds keeps the sounding velocity; at 1 it takes its own.
    float triggerMode = 0.0f;
    // 0 gives a fixed gain of 0.8, 0.5 makes the gain equal to the scaled velocity, and other
    // values go through the exponential table.
    float velocityCurve = 0.5f;

    // Passes the two fields on as they stand at the call, so a test sets them before the block
    // they should affect. The slice lengths may add up to less than `frames`: block(10, {3, 3})
    // still renders ten frames.
    Signals block(int frames, const std::vector<int>& slices = {}) {
        return IntakeRig::block(frames, slices, triggerMode, velocityCurve);
    }

    // Renders only the first 16 frames of a 64-frame block: its slices stop early and its last
    // frame never comes.
    void unfinishedBlock() {
        float buffer[6][16];
        ControlBuffers out{buffer[0], buffer[1], buffer[2], buffer[3], buffer[4], buffer[5]};
        // Covers frames 0 to 15 of 64. The slice ends before frame 63, so an entry for frame 50
        // stays queued instead of being taken at the block's last frame.
        intake.distributeEvents(0, 16, 64, out, triggerMode, velocityCurve, sleep);
    }
};

// Expected pitch and gate from `frame` on, until the next run.
struct Run {
    int frame;
    // Note number times 100, so note 60 is 6000. Before the first note the pitch is 5200.
    float pitch;
    // 0 is closed, 2 marks the frame of a trigger and 1 a note that goes on sounding.
    float gate;
};

// Frames before the first run are not checked, so the lists start at frame 0. A failed ASSERT
// leaves this helper, not the calling test, which goes on with its later checks. Exact float
// comparison works because these pitches and gates are whole numbers.
void expectRuns(const Signals& s, const std::vector<Run>& runs, const char* what) {
    const int frames = static_cast<int>(s.gate.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const int end = r + 1 < runs.size() ? runs[r + 1].frame : frames;
        for (int k = runs[r].frame; k < end; ++k) {
            ASSERT_EQ(s.pitch[k], runs[r].pitch) << what << ": pitch at frame " << k;
            ASSERT_EQ(s.gate[k], runs[r].gate) << what << ": gate at frame " << k;
        }
    }
}

// Scales a data byte of 0 to 127 to the range 0 to 1. The product is formed in double and rounded
// to float once, which lets the tests compare exactly; 127 comes out as 1.0f.
float unit(int dataByte) {
    return static_cast<float>(dataByte * 0.007874015748);
}

// ---------------------------------------------------------------------------------------------
// Worked note sequences: pitch and gate on every frame of one or two blocks.

struct SequenceCase {
    const char* name;
    std::vector<Ev> first;  // events of block 1
    std::vector<Ev> second; // events of block 2
    std::vector<Run> block1;
    std::vector<Run> block2;
    int topAfter;
    // A release that leaves no key held starts the countdown. It stays off in a rig that has
    // played no note.
    bool countingAfter;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

class NoteSequences : public ::testing::TestWithParam<SequenceCase> {};

// One rig plays both blocks, so block 2 starts from the voice, held keys and countdown that block
// 1 left. An empty second list shows what carries over.
TEST_P(NoteSequences, PitchAndGate) {
    const SequenceCase& c = GetParam();
    Rig rig;
    rig.send(c.first);
    expectRuns(rig.block(40), c.block1, "block 1");
    rig.send(c.second);
    expectRuns(rig.block(40), c.block2, "block 2");
    EXPECT_EQ(rig.intake.noteStack().top(), c.topAfter);
    EXPECT_EQ(rig.sleep.counting, c.countingAfter);
    EXPECT_EQ(rig.intake.queuedEntries(), 0);
}

// In LegatoHandBack, note 60 puts the gate at 2 on frame 10 and at 1 from 11; note 64 does the
// same at 20, and its release at 30 triggers 60 again. SecondKeySourceRetriggersHeldNote strikes
// 60 twice: the second strike sounds at 15, but 60 keeps its place under 64, so releasing 64 hands
// back to 60 with a new trigger. UnsortedReleaseTakenAtCurrentFrame takes both entries at frame
// 30, where the release comes second and leaves pitch 6000 with the gate at 0.
INSTANTIATE_TEST_SUITE_P(
    Worked, NoteSequences,
    ::testing::Values(
        SequenceCase{"LegatoHandBack",
                     {on(10, 60), on(20, 64), off(30, 64)},
                     {},
                     {{0, 5200, 0},
                      {10, 6000, 2},
                      {11, 6000, 1},
                      {20, 6400, 2},
                      {21, 6400, 1},
                      {30, 6000, 2},
                      {31, 6000, 1}},
                     {{0, 6000, 1}},
                     60,
                     false},
        SequenceCase{"ReleaseOfHeldNoteThatIsNotSounding",
                     {on(10, 60), on(20, 64), off(30, 60)},
                     {},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}, {20, 6400, 2}, {21, 6400, 1}},
                     {{0, 6400, 1}},
                     64,
                     false},
        SequenceCase{"LastReleaseKeepsPitch",
                     {on(10, 60), off(20, 60)},
                     {},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}, {20, 6000, 0}},
                     {{0, 6000, 0}},
                     0,
                     true},
        SequenceCase{"NoteOnWithVelocityZeroReleases",
                     {on(10, 60), on(20, 60, 0)},
                     {},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}, {20, 6000, 0}},
                     {{0, 6000, 0}},
                     0,
                     true},
        SequenceCase{"SecondKeySourceRetriggersHeldNote",
                     {on(5, 60), on(10, 64), on(15, 60)},
                     {off(20, 64)},
                     {{0, 5200, 0},
                      {5, 6000, 2},
                      {6, 6000, 1},
                      {10, 6400, 2},
                      {11, 6400, 1},
                      {15, 6000, 2},
                      {16, 6000, 1}},
                     {{0, 6000, 1}, {20, 6000, 2}, {21, 6000, 1}},
                     60,
                     false},
        // Note 0 is not playable: its note-on changes nothing, its note-off releases nothing.
        SequenceCase{"NoteZeroIgnoredWhileSounding",
                     {on(10, 60), on(20, 0)},
                     {off(5, 0)},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}},
                     {{0, 6000, 1}},
                     60,
                     false},
        SequenceCase{
            "NoteZeroFromSilence", {on(10, 0)}, {}, {{0, 5200, 0}}, {{0, 5200, 0}}, 0, false},
        // All notes off: the gate falls at once, then the controller's own entry closes it
        // again after the note queued before it.
        SequenceCase{"AllNotesOffWithNotesHeld",
                     {on(0, 60), on(5, 62)},
                     {on(5, 64), cc(10, 123, 0)},
                     {{0, 6000, 2}, {1, 6000, 1}, {5, 6200, 2}, {6, 6200, 1}},
                     {{0, 6200, 0}, {5, 6400, 2}, {6, 6400, 1}, {10, 6400, 0}},
                     0,
                     true},
        SequenceCase{"ControllersWithoutEntryBetweenNotes",
                     {on(10, 60), cc(15, 7, 90), cc(17, 64, 127), on(20, 64)},
                     {},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}, {20, 6400, 2}, {21, 6400, 1}},
                     {{0, 6400, 1}},
                     64,
                     false},
        SequenceCase{"OtherMessagesIgnored",
                     {{3, 0xA0, 60, 50},
                      {4, 0xC0, 5, 0},
                      {5, 0xD0, 70, 0},
                      {6, 0xF0, 1, 2},
                      {7, 0xF8, 0, 0},
                      on(10, 60)},
                     {},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}},
                     {{0, 6000, 1}},
                     60,
                     false},
        // Out of order within the list: each entry waits for its frame or is taken at once
        // when its frame has passed; queue order is kept.
        SequenceCase{"UnsortedReleaseTakenAtCurrentFrame",
                     {on(30, 60), off(10, 60)},
                     {},
                     {{0, 5200, 0}, {30, 6000, 0}},
                     {{0, 6000, 0}},
                     0,
                     true},
        SequenceCase{"UnsortedNotesKeepQueueOrder",
                     {on(20, 60), on(5, 64), off(25, 64)},
                     {},
                     {{0, 5200, 0}, {20, 6400, 2}, {21, 6400, 1}, {25, 6000, 2}, {26, 6000, 1}},
                     {{0, 6000, 1}},
                     60,
                     false},
        SequenceCase{"NegativeFrameTakenAtFirstFrame",
                     {on(-3, 60)},
                     {},
                     {{0, 6000, 2}, {1, 6000, 1}},
                     {{0, 6000, 1}},
                     60,
                     false},
        // Beyond the block: taken at its last frame, never left for a later block.
        SequenceCase{"ReleaseBeyondBlockTakenAtLastFrame",
                     {on(10, 60), off(100, 60)},
                     {},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}, {39, 6000, 0}},
                     {{0, 6000, 0}},
                     0,
                     true},
        SequenceCase{"NoteBeyondBlockSoundsFromLastFrame",
                     {on(45, 60)},
                     {},
                     {{0, 5200, 0}, {39, 6000, 2}},
                     {{0, 6000, 1}},
                     60,
                     false},
        // Taken entries are never replayed: a block without events continues the note.
        SequenceCase{"NoReplayInLaterBlock",
                     {on(10, 60)},
                     {},
                     {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}},
                     {{0, 6000, 1}},
                     60,
                     false}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST(MidiIntake, AllSixteenChannelsActAlike) {
    Rig reference;
    // The controller and the bend are listed after the release at frame 30. Queue order is kept,
    // so they wait behind it and take effect at 30, not at 5 and 7. The raw lists below need the
    // same order to match.
    reference.send({on(10, 60), on(20, 64), off(30, 64), cc(5, 1, 64), bend(7, 0, 32)});
    const Signals expected = reference.block(40);
    for (int channel = 0; channel < 16; ++channel) {
        Rig rig;
        rig.send({{10, 0x90 | channel, 60, 100},
                  {20, 0x90 | channel, 64, 100},
                  {30, 0x80 | channel, 64, 0},
                  {5, 0xB0 | channel, 1, 64},
                  {7, 0xE0 | channel, 0, 32}});
        const Signals s = rig.block(40);
        EXPECT_EQ(s.pitch, expected.pitch) << "channel " << channel;
        EXPECT_EQ(s.gate, expected.gate) << "channel " << channel;
        EXPECT_EQ(s.wheel, expected.wheel) << "channel " << channel;
        EXPECT_EQ(s.bend, expected.bend) << "channel " << channel;
    }
}

TEST(MidiIntake, BeforeTheFirstNote) {
    Rig rig;
    const Signals s = rig.block(16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(s.pitch[k], 5200.0f);
        EXPECT_EQ(s.gate[k], 0.0f);
        EXPECT_EQ(s.velocity[k], 0.0f);
        EXPECT_EQ(s.gain[k], 0.0f);
        EXPECT_EQ(s.wheel[k], 0.0f);
        EXPECT_EQ(s.bend[k], 0.0f);
    }
}

TEST(MidiIntake, AllNotesOffEmptiesStackAtOnce) {
    Rig rig;
    rig.send({on(0, 60), on(1, 64)});
    rig.block(8);
    rig.send({cc(4, 123, 0)});
    // No block has run since the controller was sent, so the keys must have been cleared inside
    // send() and not at frame 4.
    EXPECT_EQ(rig.intake.noteStack().top(), 0);
    EXPECT_FALSE(rig.intake.noteStack().held(60));
    EXPECT_FALSE(rig.intake.noteStack().held(64));
    rig.block(8);
    // A later release of a key that was held finds nothing: the gate stays closed.
    rig.sleep.counter = 1000;
    rig.send({off(2, 64)});
    // The counter was raised to 1000 beforehand so that the restart shows: releasing a key that is
    // not held still sets it to 0 and leaves the countdown running.
    EXPECT_EQ(rig.sleep.counter, 0);
    EXPECT_TRUE(rig.sleep.counting);
    const Signals s = rig.block(8);
    for (float g : s.gate)
        EXPECT_EQ(g, 0.0f);
}

TEST(MidiIntake, SeveralEventCallsBeforeOneBlockAppend) {
    Rig rig;
    rig.send({on(10, 60)});
    rig.send({on(20, 64)});
    rig.send({off(30, 64)});
    EXPECT_EQ(rig.intake.queuedEntries(), 3);
    expectRuns(rig.block(40),
               {{0, 5200, 0},
                {10, 6000, 2},
                {11, 6000, 1},
                {20, 6400, 2},
                {21, 6400, 1},
                {30, 6000, 2},
                {31, 6000, 1}},
               "appended calls");
    EXPECT_EQ(rig.intake.queuedEntries(), 0);
}

// ---------------------------------------------------------------------------------------------
// Malformed lists and odd calls.

TEST(MidiIntake, MalformedListsAreSkipped) {
    Rig rig;
    rig.intake.processEvents(nullptr, rig.sleep);

    EventList negative({on(1, 60)});
    negative.list()->numEvents = -5;
    rig.intake.processEvents(negative.list(), rig.sleep);

    EventList holes({on(1, 61), on(2, 62), on(3, 63), on(4, 64)});
    // Three of the four events drop out: a null pointer, a type that is not a short MIDI message
    // and a byteSize that is too small. Note 64 comes last, so it is heard only if the loop skips
    // bad items instead of stopping at them.
    holes.list()->events[0] = nullptr;
    holes.event(1).type = 6; // system exclusive
    holes.event(2).byteSize = 8;
    rig.intake.processEvents(holes.list(), rig.sleep);
    EXPECT_EQ(rig.intake.queuedEntries(), 1);
    EXPECT_EQ(rig.intake.noteStack().top(), 64);

    // Both conventions for byteSize are heard.
    EventList shortSize({on(5, 65)});
    shortSize.event(0).byteSize = 24;
    rig.intake.processEvents(shortSize.list(), rig.sleep);
    EXPECT_EQ(rig.intake.queuedEntries(), 2);

    // Data bytes with bit 7 set are read without it.
    EventList highBits({{6, 0x90, 0x80 | 66, 0x80 | 100}});
    // 0x80 | 66 is 194, past the highest note 127. Without bit 7 it is 66 again, and the velocity
    // is 100.
    rig.intake.processEvents(highBits.list(), rig.sleep);
    EXPECT_EQ(rig.intake.noteStack().top(), 66);
}

TEST(MidiIntake, OddSliceArgumentsWriteNothingOutside) {
    Rig rig;
    rig.send({on(0, 60)});
    float buffer[6][4];
    for (auto& b : buffer)
        for (float& f : b)
            f = -7.0f;
    ControlBuffers out{buffer[0], buffer[1], buffer[2], buffer[3], buffer[4], buffer[5]};
    rig.intake.distributeEvents(0, 0, 64, out, 0, 0.5f, rig.sleep);
    rig.intake.distributeEvents(0, -4, 64, out, 0, 0.5f, rig.sleep);
    ControlBuffers missing = out;
    // With one of the pointers null the call writes nothing, although the other five are usable.
    // Its slice would also end the block, yet the note must stay queued.
    missing.gate = nullptr;
    rig.intake.distributeEvents(0, 4, 4, missing, 0, 0.5f, rig.sleep);
    for (auto& b : buffer)
        for (float f : b)
            EXPECT_EQ(f, -7.0f);
    EXPECT_EQ(rig.intake.queuedEntries(), 1);
    // A block count smaller than the slice still ends the block with the slice.
    rig.intake.distributeEvents(0, 4, 2, out, 0, 0.5f, rig.sleep);
    // buffer[1] holds the gate. A 2 on frame 0 shows that the note sent at the start was still
    // there to trigger.
    EXPECT_EQ(buffer[1][0], 2.0f);
    EXPECT_EQ(rig.intake.queuedEntries(), 0);
}

TEST(MidiIntake, FailedTableAllocationMakesItInert) {
    failEngineAllocationAfter(1);
    Rig rig;
    failEngineAllocationAfter(0);
    EXPECT_FALSE(rig.intake.ready());
    // 77 must survive: on a working intake the note-on alone would set the counter to 0.
    rig.sleep.counter = 77;
    rig.send({on(0, 60), off(2, 60)});
    EXPECT_EQ(rig.intake.queuedEntries(), 0);
    EXPECT_EQ(rig.intake.noteStack().top(), 0);
    EXPECT_EQ(rig.sleep.counter, 77);
    const Signals s = rig.block(4);
    // Gate levels are 0, 1 and 2, so -99 means that the buffer kept what it held before the call.
    EXPECT_EQ(s.gate[0], -99.0f);
}

// ---------------------------------------------------------------------------------------------
// Velocity, curves and trigger mode.

struct CurveCase {
    int velocity;
    float curve;
    float gain; // expected velocityGain
};

void PrintTo(const CurveCase& c, std::ostream* os) {
    *os << "velocity " << c.velocity << ", curve " << c.curve;
}

class VelocityCurves : public ::testing::TestWithParam<CurveCase> {};

// Computes the expected entry without asking the intake. Entry 127 is 10^0 = 1 and entry 0 is
// 10^-1.2, about 0.063, a span of 24 dB.
float tableValue(int i) {
    return static_cast<float>(std::pow(10.0, (i / 127.0 - 1.0) * 1.2));
}

TEST_P(VelocityCurves, GainAtTrigger) {
    const CurveCase& c = GetParam();
    Rig rig;
    rig.velocityCurve = c.curve;
    rig.send({on(3, 60, c.velocity)});
    const Signals s = rig.block(8);
    EXPECT_EQ(s.gain[2], 0.0f);
    EXPECT_EQ(s.velocity[2], 0.0f);
    EXPECT_FLOAT_EQ(s.gain[3], c.gain);
    EXPECT_EQ(s.gain[7], s.gain[3]);
    EXPECT_EQ(s.velocity[3], unit(c.velocity));
}

// In the exponential cases the index is the velocity scaled in float, times 127, cut to an
// integer. 64 scales to slightly less than 64/127, so its index is 63; 9 is rounded upward and
// keeps index 9; 127 scales to exactly 1 and reaches the last entry. At curve 0, velocities 1 and
// 127 both give 0.8.
INSTANTIATE_TEST_SUITE_P(
    Curves, VelocityCurves,
    ::testing::Values(CurveCase{1, 0.0f, 0.8f}, CurveCase{127, 0.0f, 0.8f},
                      CurveCase{64, 0.5f, static_cast<float>(64 * 0.007874015748)},
                      CurveCase{127, 0.5f, 1.0f},
                      // The truncated index reads one entry low for many velocities.
                      CurveCase{1, 1.0f, tableValue(0)}, CurveCase{64, 1.0f, tableValue(63)},
                      CurveCase{100, 1.0f, tableValue(99)}, CurveCase{9, 1.0f, tableValue(9)},
                      CurveCase{127, 1.0f, 1.0f},
                      // Anything but exactly off or linear is exponential.
                      CurveCase{127, 0.7f, 1.0f}),
    [](const ::testing::TestParamInfo<CurveCase>& info) {
        // Test names may not contain a decimal point, so the curve is multiplied by ten: velocity
        // 64 with curve 0.5 becomes Velocity64Curve5.
        return "Velocity" + std::to_string(info.param.velocity) + "Curve" +
               std::to_string(static_cast<int>(info.param.curve * 10));
    });

TEST(MidiIntake, VelocityTableEnds) {
    MidiIntake intake;
    EXPECT_EQ(intake.velocityTableEntry(0), static_cast<float>(std::pow(10.0, -1.2)));
    EXPECT_EQ(intake.velocityTableEntry(127), 1.0f);
    // 24/127 dB per step.
    EXPECT_NEAR(20.0 * std::log10(intake.velocityTableEntry(64) / intake.velocityTableEntry(63)),
                24.0 / 127.0, 1e-5);
}

struct TriggerCase {
    const char* name;
    float triggerMode;
    std::vector<Ev> events;
    int frame;      // checked frame
    float velocity; // expected velocity there
};

void PrintTo(const TriggerCase& c, std::ostream* os) {
    *os << c.name;
}

class TriggerModes : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerModes, VelocityFollowsTriggers) {
    const TriggerCase& c = GetParam();
    Rig rig;
    rig.triggerMode = c.triggerMode;
    // Curve 1 sends the gain through the table, so the gain check below also shows which velocity
    // the lookup used.
    rig.velocityCurve = 1.0f;
    rig.send(c.events);
    const Signals s = rig.block(40);
    EXPECT_EQ(s.velocity[c.frame], c.velocity);
    // Cuts the index off as the curve cases do: a velocity of 100 gives index 99.
    const int index = static_cast<int>(static_cast<double>(c.velocity) * 127.0);
    EXPECT_FLOAT_EQ(s.gain[c.frame], tableValue(index));
}

// The outcome of a frame counts, not its single entries. HandBackFromSilenceInOneFrame finds a
// closed gate before frame 5, so note 60 starts with 50, the velocity struck last.
// HandBackInSameFrameAsNewNote finds note 60 sounding at 100 and ends frame 10 on the same note,
// so the strike at 50 leaves no trace. In NoteFromSilenceAlwaysTriggers the release at 8 closes
// the gate, after which even mode 0 takes the new velocity.
INSTANTIATE_TEST_SUITE_P(
    Modes, TriggerModes,
    ::testing::Values(
        TriggerCase{"LegatoKeepsVelocity", 0.0f, {on(5, 60, 100), on(10, 64, 50)}, 12, unit(100)},
        TriggerCase{"RetriggerTakesVelocity", 1.0f, {on(5, 60, 100), on(10, 64, 50)}, 12, unit(50)},
        // A hand-back carries the velocity of the sound that is playing.
        TriggerCase{"HandBackKeepsSoundingVelocity",
                    1.0f,
                    {on(5, 60, 100), on(10, 64, 50), off(20, 64)},
                    22,
                    unit(50)},
        // Keys struck and released within one frame from silence: the voice must not take a
        // stale velocity (before the first note, none at all).
        TriggerCase{"HandBackFromSilenceInOneFrame",
                    0.0f,
                    {on(5, 60, 100), on(5, 64, 50), off(5, 64)},
                    8,
                    unit(50)},
        TriggerCase{"HandBackInSameFrameAsNewNote",
                    1.0f,
                    {on(5, 60, 100), on(10, 64, 50), off(10, 64)},
                    12,
                    unit(100)},
        // A second note-on on the frame after a trigger finds the gate still at 2.
        TriggerCase{"NoteRightAfterTrigger", 1.0f, {on(5, 60, 100), on(6, 64, 50)}, 8, unit(100)},
        TriggerCase{"NoteFromSilenceAlwaysTriggers",
                    0.0f,
                    {on(5, 60, 100), off(8, 60), on(10, 64, 50)},
                    12,
                    unit(50)}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Wheel and bend.

struct BendCase {
    // Low and high seven bits of the 14-bit bend value, lsb + 128 * msb, whose centre is 8192.
    int lsb;
    int msb;
    float amount;
};

void PrintTo(const BendCase& c, std::ostream* os) {
    *os << "lsb " << c.lsb << ", msb " << c.msb;
}

class BendBytes : public ::testing::TestWithParam<BendCase> {};

TEST_P(BendBytes, Amount) {
    const BendCase& c = GetParam();
    Rig rig;
    rig.send({bend(4, c.lsb, c.msb)});
    const Signals s = rig.block(8);
    EXPECT_EQ(s.bend[3], 0.0f);
    EXPECT_FLOAT_EQ(s.bend[4], c.amount);
    EXPECT_EQ(s.bend[7], s.bend[4]);
}

// Values up to the centre are divided by 8192 and those above it by 8191, then lowered by 1. lsb
// 127 with msb 63 is 8191 and gives -1/8192; lsb 1 with msb 64 is 8193 and gives 2/8191. Divided
// by 8191, the centre would come out as 1/8191 and not as 0.
INSTANTIATE_TEST_SUITE_P(
    Bytes, BendBytes,
    ::testing::Values(BendCase{0, 64, 0.0f}, // the centre rests exactly
                      BendCase{0, 0, -1.0f},
                      BendCase{127, 127, static_cast<float>(16383.0 / 8191.0 - 1.0)},
                      BendCase{127, 63, static_cast<float>(-1.0 / 8192.0)},
                      BendCase{1, 64, static_cast<float>(8193.0 / 8191.0 - 1.0)},
                      BendCase{0, 32, -0.5f}),
    [](const ::testing::TestParamInfo<BendCase>& info) {
        return "Lsb" + std::to_string(info.param.lsb) + "Msb" + std::to_string(info.param.msb);
    });

TEST(MidiIntake, CentreBendIsExactlyZero) {
    Rig rig;
    // Bending fully down first makes the zero at frame 4 a real return; otherwise the starting
    // value alone would satisfy the check.
    rig.send({bend(0, 0, 0), bend(4, 0, 64)});
    const Signals s = rig.block(8);
    EXPECT_EQ(s.bend[0], -1.0f);
    EXPECT_EQ(s.bend[4], 0.0f);
}

TEST(MidiIntake, WheelAndBendPersistAcrossNotes) {
    Rig rig;
    // The note-on and note-off between the two wheel moves must not disturb the wheel, which holds
    // 64 up to frame 11. The bend is 96 * 128 = 12288, above the centre, and has to last into the
    // next block as about 0.5002.
    rig.send({cc(2, 1, 64), bend(3, 0, 96), on(5, 60), off(10, 60), cc(12, 1, 127)});
    const Signals s = rig.block(16);
    rig.send({on(3, 62)});
    const Signals next = rig.block(8);
    EXPECT_EQ(s.wheel[1], 0.0f);
    EXPECT_EQ(s.wheel[2], unit(64));
    EXPECT_EQ(s.wheel[11], unit(64));
    EXPECT_EQ(s.wheel[12], 1.0f);
    EXPECT_EQ(next.wheel[7], 1.0f);
    EXPECT_EQ(next.bend[7], static_cast<float>(12288 * 0.00012208521548040532 - 1.0));
}

// ---------------------------------------------------------------------------------------------
// Sleep countdown.

TEST(MidiIntake, SleepCountdownFollowsNotes) {
    Rig rig;
    rig.sleep.counter = 5000;
    rig.send({on(0, 60)});
    EXPECT_EQ(rig.sleep.counter, 0);
    EXPECT_FALSE(rig.sleep.counting);
    rig.block(32);
    EXPECT_EQ(rig.sleep.counter, 0);

    rig.send({on(0, 64), off(1, 64)}); // a key is still held
    EXPECT_FALSE(rig.sleep.counting);
    rig.send({off(2, 60)});
    EXPECT_TRUE(rig.sleep.counting);
    rig.block(32);
    EXPECT_EQ(rig.sleep.counter, 32); // counted per frame, from the start of the block
    // The slices must add up to the block's ten frames without restarting or repeating the count:
    // 32 + 10 = 42.
    rig.block(10, {3, 3});
    EXPECT_EQ(rig.sleep.counter, 42);

    // Releasing a key that is not held restarts the countdown.
    rig.send({off(0, 70)});
    EXPECT_EQ(rig.sleep.counter, 0);
    EXPECT_TRUE(rig.sleep.counting);
}

TEST(MidiIntake, SleepCounterSaturatesInsteadOfWrapping) {
    Rig rig;
    rig.sleep.threshold = std::numeric_limits<std::int32_t>::max() - 1;
    rig.sleep.counting = true;
    // Only five below the maximum, so adding 64 would overflow, which is undefined for signed
    // integers. Stopping at the maximum also keeps the counter above the threshold.
    rig.sleep.counter = std::numeric_limits<std::int32_t>::max() - 5;
    rig.block(64);
    EXPECT_EQ(rig.sleep.counter, std::numeric_limits<std::int32_t>::max());
    EXPECT_GT(rig.sleep.counter, rig.sleep.threshold);
    rig.block(64);
    EXPECT_EQ(rig.sleep.counter, std::numeric_limits<std::int32_t>::max());
}

TEST(MidiIntake, LeavesAnIdleCountdownAlone) {
    // The engine starts asleep with the counter past any threshold; distribution without
    // notes must not move it.
    Rig rig;
    rig.sleep.counter = std::numeric_limits<std::int32_t>::max();
    rig.sleep.counting = false;
    rig.block(64);
    rig.send({cc(0, 1, 5), bend(1, 0, 70), cc(2, 7, 1)});
    rig.block(64);
    EXPECT_EQ(rig.sleep.counter, std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(rig.sleep.counting);
}

// ---------------------------------------------------------------------------------------------
// More events than the queue holds.

TEST(MidiIntake, OverflowKeepsTheTriggerOfTheLastKey) {
    Rig rig;
    std::vector<Ev> events;
    // Fills the queue completely, so the five events that follow no longer fit. The check at frame
    // 13 expects 127 as the last low byte, which holds while kQueueCapacity is a multiple of 128.
    for (int i = 0; i < MidiIntake::kQueueCapacity; ++i)
        events.push_back(bend(0, i % 128, 40));
    events.push_back(on(10, 60));
    events.push_back(on(11, 64));
    events.push_back(off(12, 60)); // held below 64, not sounding
    events.push_back(cc(13, 1, 90));
    events.push_back(bend(14, 0, 64));
    rig.send(events);
    EXPECT_EQ(rig.intake.queuedEntries(), MidiIntake::kQueueCapacity);
    // The events that did not fit are not lost: their combined outcome waits for the next block.
    EXPECT_TRUE(rig.intake.overflowPending());
    const Signals s = rig.block(32);
    // The outcome is applied at frame 14, where the last event that did not fit lies. The strikes
    // at 10 and 11 get no frames of their own, so 5200 holds until then, and the release of 60
    // does not undo the trigger of 64.
    expectRuns(s, {{0, 5200, 0}, {14, 6400, 2}, {15, 6400, 1}}, "overflow");
    EXPECT_EQ(s.wheel[14], unit(90));
    EXPECT_EQ(s.bend[13], static_cast<float>((127 + 40 * 128) * 0.0001220703125 - 1.0));
    EXPECT_EQ(s.bend[14], 0.0f);
    EXPECT_FALSE(rig.intake.overflowPending());
    EXPECT_EQ(rig.intake.queuedEntries(), 0);
}

TEST(MidiIntake, OverflowHandBackFromSilenceTakesTheLastStruckVelocity) {
    Rig rig;
    rig.velocityCurve = 0.5f;
    std::vector<Ev> events;
    for (int i = 0; i < MidiIntake::kQueueCapacity; ++i)
        events.push_back(bend(0, 0, 64));
    // The gate is closed when these three meet the full queue. The result has to equal
    // HandBackFromSilenceInOneFrame: note 60 sounds, with 50 as the velocity struck last.
    events.push_back(on(10, 60, 100));
    events.push_back(on(10, 64, 50));
    events.push_back(off(10, 64)); // hands back to 60
    rig.send(events);
    const Signals s = rig.block(16);
    expectRuns(s, {{0, 5200, 0}, {10, 6000, 2}, {11, 6000, 1}}, "tail");
    EXPECT_EQ(s.velocity[12], unit(50));
    EXPECT_EQ(s.gain[12], unit(50));
}

TEST(MidiIntake, OverflowReleaseClosesTheGate) {
    Rig rig;
    std::vector<Ev> events;
    events.push_back(on(0, 60));
    // The note-on takes one place and i = 1 to capacity - 1 take the rest, so the last 40
    // controllers and the release do not fit.
    for (int i = 1; i < MidiIntake::kQueueCapacity + 40; ++i)
        events.push_back(cc(1, 1, i % 128));
    events.push_back(off(2, 60));
    rig.send(events);
    // The release has reached the note stack although the queue was full: held keys are updated
    // for events that get no entry too.
    EXPECT_TRUE(rig.sleep.counting);
    const Signals s = rig.block(8);
    EXPECT_EQ(s.gate[0], 2.0f);
    EXPECT_EQ(s.gate[1], 1.0f);
    EXPECT_EQ(s.gate[2], 0.0f);
    EXPECT_EQ(s.gate[7], 0.0f);
    EXPECT_EQ(s.wheel[7], unit((MidiIntake::kQueueCapacity + 39) % 128));
}

// Many keys pressed and released, far beyond the queue: when the block is over, the voice is
// what the held keys say. Keys are only pressed when not held, so the pitch is the top key.
TEST(MidiIntake, VoiceMatchesHeldKeysAfterAnyFlood) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps modulo 2^32 by definition. The low eight bits are dropped
        // because they repeat with short periods in such a generator.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        Rig rig;
        rig.triggerMode = static_cast<float>(round % 2);
        bool held[128] = {};
        const int count = 1 + static_cast<int>(next() % 700);
        const int frames = 64;
        std::vector<Ev> events;
        for (int i = 0; i < count; ++i) {
            const int note = 1 + static_cast<int>(next() % 12);
            // Gives -8 to 71, so some events come before the block and some after its last frame,
            // 63.
            const std::int32_t frame = static_cast<std::int32_t>(next() % 80) - 8;
            if (next() % 7 == 0) {
                events.push_back(cc(frame, 123, 0));
                for (bool& h : held)
                    h = false;
            } else if (held[note]) {
                events.push_back(off(frame, note));
                held[note] = false;
            } else {
                events.push_back(on(frame, note));
                held[note] = true;
            }
        }
        rig.send(events);
        rig.block(frames, {static_cast<int>(next() % 64)});
        const int top = rig.intake.noteStack().top();
        bool anyHeld = false;
        for (bool h : held)
            anyHeld = anyHeld || h;
        ASSERT_EQ(top != 0, anyHeld) << "round " << round;
        // A short block without events shows the settled voice: a note taken on frame 63 still has
        // its gate at 2 there and reaches 1 here.
        const Signals after = rig.block(4);
        if (top == 0) {
            EXPECT_EQ(after.gate[0], 0.0f) << "round " << round << ", " << count << " events";
            EXPECT_TRUE(rig.sleep.counting);
        } else {
            EXPECT_EQ(after.gate[0], 1.0f) << "round " << round << ", " << count << " events";
            EXPECT_EQ(after.pitch[0], top * 100.0f) << "round " << round;
            EXPECT_FALSE(rig.sleep.counting);
        }
        EXPECT_EQ(rig.intake.queuedEntries(), 0);
        EXPECT_FALSE(rig.intake.overflowPending());
    }
}

// ---------------------------------------------------------------------------------------------
// A block cut into slices gives what one call gives.

TEST(MidiIntake, SlicedBlockEqualsWholeBlock) {
    // Both rigs play these lists in turn, so the state left by one block is part of the input to
    // the next: the release of 67 in the second list ends a note struck on the last frame of the
    // first.
    std::vector<std::vector<Ev>> blocks = {
        {on(3, 60, 20), cc(3, 1, 5), on(17, 64, 90), bend(18, 0, 80), off(40, 64), on(63, 67)},
        {off(70, 67), on(0, 50)}, // beyond the block, then out of order
        {on(20, 55), off(10, 55), cc(5, 123, 0), on(31, 52), on(33, 53)},
        {},
    };
    // Even steps press the even notes 40 to 62, some while still held, and odd steps release the
    // odd notes 41 to 63. Apart from 53, held since the third block, those releases find nothing.
    // Frames start over after 63, which puts later entries out of order.
    std::vector<Ev> flood;
    for (int i = 0; i < 300; ++i)
        flood.push_back(i % 2 ? off(i % 64, 40 + i % 24) : on(i % 64, 40 + i % 24));
    blocks.push_back(flood);
    // {63} leaves just the last frame for the rest of the block, which is where entries dated
    // beyond the block are taken.
    const std::vector<std::vector<int>> slicings = {{1, 1, 1}, {7, 30}, {32}, {63}, {5, 5, 5, 5}};
    for (float mode : {0.0f, 1.0f}) {
        for (const auto& slicing : slicings) {
            Rig whole, sliced;
            whole.triggerMode = sliced.triggerMode = mode;
            whole.velocityCurve = sliced.velocityCurve = 1.0f;
            for (const auto& events : blocks) {
                whole.send(events);
                sliced.send(events);
                const Signals a = whole.block(64);
                const Signals b = sliced.block(64, slicing);
                ASSERT_EQ(a.pitch, b.pitch);
                ASSERT_EQ(a.gate, b.gate);
                ASSERT_EQ(a.velocity, b.velocity);
                ASSERT_EQ(a.gain, b.gain);
                ASSERT_EQ(a.wheel, b.wheel);
                ASSERT_EQ(a.bend, b.bend);
                ASSERT_EQ(whole.sleep.counter, sliced.sleep.counter);
                ASSERT_EQ(sliced.intake.queuedEntries(), 0);
            }
        }
    }
}

TEST(MidiIntake, EntriesWaitForTheirSlice) {
    Rig rig;
    // Entry frames count from the start of the block, not of the slice. The slices covering 0-15
    // and 16-31 leave the note queued, and it triggers at 40, not at 8.
    rig.send({on(40, 60)});
    const Signals s = rig.block(64, {16, 16});
    expectRuns(s, {{0, 5200, 0}, {40, 6000, 2}, {41, 6000, 1}}, "sliced");
}

// A block whose last frame never came (its slices stopped early) leaves its waiting entries
// for the next block: taken at its first frame, in order, ahead of the next block's events.
TEST(MidiIntake, UnfinishedBlockHandsOnWaitingEntries) {
    Rig rig;
    rig.send({on(2, 60), off(50, 60)});
    rig.unfinishedBlock();
    EXPECT_EQ(rig.intake.queuedEntries(), 1);
    rig.send({on(5, 64)});
    EXPECT_EQ(rig.intake.queuedEntries(), 2);
    // The old release closes the gate on frame 0. Had it kept frame 50, note 64 would have waited
    // behind it, since queue order is kept.
    expectRuns(rig.block(64), {{0, 6000, 0}, {5, 6400, 2}, {6, 6400, 1}}, "next block");
    EXPECT_EQ(rig.intake.noteStack().top(), 64);
}

TEST(MidiIntake, UnfinishedBlockWithoutNewEvents) {
    Rig rig;
    rig.send({on(2, 60), off(50, 60)});
    rig.unfinishedBlock();
    // The handover does not depend on a send() in between: the next block alone takes the release
    // on its first frame.
    expectRuns(rig.block(64), {{0, 6000, 0}}, "next block");
    EXPECT_EQ(rig.intake.queuedEntries(), 0);
}

} // namespace
} // namespace talvo
