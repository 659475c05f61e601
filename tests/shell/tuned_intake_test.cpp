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

// A tuning master whose pitch tells key, channel and tuning apart; key 50 filtered on channel 3.
struct Master final : NoteRetuning {
    float offset = 0.25f; // cents, moved by a retune
    bool filtersNote(int key, int channel) override { return key == 50 && channel == 3; }
    float notePitch(int key, int channel) override {
        return static_cast<float>(key * 100 + channel * 10) + offset;
    }
};

struct MasterRig : Rig {
    Master master;
    void sendToMaster(const std::vector<test_support::Ev>& events) {
        test_support::EventList list(events);
        intake.processEvents(list.list(), sleep, *tuning, &master);
    }
};

test_support::Ev onChannel(test_support::Ev event, int channel) {
    event.status |= channel;
    return event;
}

TEST(TunedIntake, AMastersPitchesGoByKeyAndChannelAndItsFilteredKeysPlayNothing) {
    const TuningTable table = oddTable(); // the master's pitches replace the table's
    MasterRig rig;
    rig.tuning = &table;
    rig.sendToMaster({onChannel(on(0, 60), 3), onChannel(on(4, 50), 3), onChannel(on(8, 64), 1),
                      off(12, 64), onChannel(on(16, 50), 2)});
    const Signals s = rig.block(20);
    EXPECT_EQ(s.pitch[0], 6030.25f);
    EXPECT_EQ(s.pitch[4], 6030.25f) << "50 is filtered on channel 3";
    EXPECT_EQ(s.gate[4], 1.0f);
    EXPECT_EQ(s.pitch[8], 6410.25f);
    EXPECT_EQ(s.pitch[12], 6030.25f) << "handed back to 60 as on its own channel";
    EXPECT_EQ(s.pitch[16], 5020.25f) << "50 plays on channel 2";
    EXPECT_EQ(s.gate[16], 2.0f);
}

// The sounding key follows a retune, held or released; entries still queued keep their pitches.
TEST(TunedIntake, TheSoundingKeyFollowsTheMastersRetune) {
    MasterRig rig;
    rig.sendToMaster({onChannel(on(0, 60), 3)});
    rig.block(8);
    rig.master.offset = 40.0f;
    rig.intake.followRetuning(rig.master);
    EXPECT_EQ(rig.block(8).pitch[0], 6070.0f);

    rig.sendToMaster({on(4, 67)});
    rig.master.offset = -30.0f;
    rig.intake.followRetuning(rig.master);
    Signals s = rig.block(8);
    EXPECT_EQ(s.pitch[0], 6000.0f);
    EXPECT_EQ(s.pitch[4], 6740.0f) << "queued with the pitch of its note-on";

    rig.sendToMaster({off(0, 67), off(1, 60)});
    rig.block(8);
    rig.master.offset = 5.0f;
    rig.intake.followRetuning(rig.master);
    s = rig.block(8);
    EXPECT_EQ(s.pitch[7], 6035.0f) << "60 handed back, then released";
    EXPECT_EQ(s.gate[7], 0.0f);
}

} // namespace
} // namespace talvo
