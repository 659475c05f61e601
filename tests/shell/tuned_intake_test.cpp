// The MIDI intake under a tuning table: notes take their tuned pitches, in the hand-back of a
// held key and in the release as well; keys the table leaves unmapped are not played.
#include "tests/support/midi_intake_rig.h"

#include <gtest/gtest.h>

#include <vector>

namespace talvo {
namespace {

using test_support::off;
using test_support::on;
using test_support::Signals;

// Every key a pitch of its own; keys 61 and 70 unmapped, key 1 on 0 cents.
TuningTable oddTable() {
    TuningTable table;
    for (int key = 0; key < TuningTable::kNotes; ++key)
        table.pitch[key] = 3000.0f + key * 37.25f;
    table.mapped[61] = false;
    table.mapped[70] = false;
    table.pitch[1] = 0.0f;
    return table;
}

struct Rig : test_support::IntakeRig {
    Signals block(int frames) { return IntakeRig::block(frames, {}, 0.0f, 0.5f); }
};

TEST(TunedIntake, NotesTakeTheirTablePitchesAndUnmappedKeysPlayNothing) {
    const TuningTable table = oddTable();
    Rig rig;
    rig.tuning = &table;
    rig.send({on(0, 60), on(8, 61), on(16, 64), off(24, 64), off(32, 60)});
    const Signals s = rig.block(40);
    EXPECT_EQ(s.pitch[0], table.pitch[60]);
    EXPECT_EQ(s.gate[0], 2.0f);
    // Key 61 is unmapped: the voice stays on 60, and no trigger comes.
    EXPECT_EQ(s.pitch[8], table.pitch[60]);
    EXPECT_EQ(s.gate[8], 1.0f);
    EXPECT_FALSE(rig.intake.noteStack().held(61));
    EXPECT_EQ(s.pitch[16], table.pitch[64]);
    EXPECT_EQ(s.gate[16], 2.0f);
    // Released, 64 hands the voice back to 60 at its tuned pitch; the release keeps that pitch.
    EXPECT_EQ(s.pitch[24], table.pitch[60]);
    EXPECT_EQ(s.gate[24], 2.0f);
    EXPECT_EQ(s.pitch[39], table.pitch[60]);
    EXPECT_EQ(s.gate[39], 0.0f);

    // An unmapped key alone: nothing sounds, nothing wakes.
    Rig alone;
    alone.tuning = &table;
    alone.send({on(0, 70), off(10, 70)});
    const Signals silent = alone.block(20);
    for (float gate : silent.gate)
        EXPECT_EQ(gate, 0.0f);
}

TEST(TunedIntake, AKeyTunedToZeroCentsPlays) {
    const TuningTable table = oddTable();
    Rig rig;
    rig.tuning = &table;
    rig.send({on(0, 64), on(4, 1)});
    const Signals s = rig.block(8);
    EXPECT_EQ(s.pitch[4], 0.0f);
    EXPECT_EQ(s.gate[4], 2.0f);
}

} // namespace
} // namespace talvo
