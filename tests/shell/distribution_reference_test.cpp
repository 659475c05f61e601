// The distribution fills runs of unchanged frames in one go. Here it is held against a plain
// reference that follows the intake's rules one frame at a time: every frame of the six control
// buffers and the sleep counter must agree, for sorted, unsorted, negative and past-the-block
// frames, several event calls per block, floods beyond the queue, triggers and slices. Slices
// that a sleeping render pass skips get no buffers: there only the sleep counter and the frames
// read after them must agree.
#include "shell/midi_intake.h"
#include "shell/note_stack.h"
#include "tests/support/midi_intake_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using test_support::off;
using test_support::on;
using test_support::Signals;

// What the intake under test gave, with the frames a render pass reads; `read` empty: all. The
// frames of a slice it skips are not written.
struct Rendered : Signals {
    // One flag per frame of the block. It stays empty until the first skipped slice, so a block
    // without skips is compared in full.
    std::vector<bool> read;
};

// ---------------------------------------------------------------------------------------------
// The reference: one frame at a time, no shortcuts.

class Reference {
public:
    // The steep velocity curve, indexed by MIDI velocity: entry 127 is 10^0 = 1 and entry 0 is
    // 10^-1.2, about 0.063.
    Reference() {
        for (int i = 0; i < 128; ++i)
            table_[i] = static_cast<float>(std::pow(10.0, (i * 0.007874015748031496 - 1.0) * 1.2));
    }

    // Held keys and the sleep counter change here, on receipt. Pitch, wheel and bend wait in the
    // queue for block().
    void send(const std::vector<Ev>& events) {
        for (const Ev& e : events)
            accept(e);
    }

    // Takes the events sent since the last block and carries gate, velocity and counter into the
    // next one. It needs at least one frame, since the last frame is what drains the queue.
    Signals block(int frames, float triggerMode, float curve) {
        Signals s;
        for (int j = 0; j < frames; ++j) {
            const bool last = j == frames - 1;
            // Entries leave strictly in arrival order, so an early frame behind a later one waits:
            // frames 30, 10, 20 all take effect at 30. Negative frames land on frame 0, and the
            // last frame takes whatever is left, so a release at 100 in a 40-frame block acts at
            // 39.
            while (next_ < queue_.size() && (last || queue_[next_].frame <= j))
                apply(queue_[next_++]);
            // The folded events came after everything in the queue, so they wait until it is
            // empty, even if their frame is already due.
            if (next_ == queue_.size() && tailAny() && (last || tailFrame_ <= j)) {
                // Set before the note entry is applied: if the last folded event is a release that
                // returns to a held key, a trigger from silence still gets the velocity of the
                // last folded note-on.
                if (tailNoteOn_)
                    pending_ = tailNoteOnVelocity_;
                if (tailNote_)
                    apply(tailNoteEntry_);
                if (tailWheel_)
                    apply(tailWheelEntry_);
                if (tailBend_)
                    apply(tailBendEntry_);
                tailNote_ = tailWheel_ = tailBend_ = tailNoteOn_ = false;
            }
            // Measured against the gate as written one frame earlier. From silence the step is 0
            // to 2 and latches in either mode. A new note over a held one steps 1 to 2 and latches
            // only with triggerMode above 0.5. A note on the frame right after a trigger steps 2
            // to 2 and latches nothing.
            const float rise = gate_ - previousGate_;
            if (rise > 1.5f || (rise > 0.5f && triggerMode > 0.5f)) {
                velocity_ = pending_;
                gain_ = gainFor(pending_, curve);
            }
            // Must be stored before the gate is lowered below; otherwise a note right after a
            // trigger would show a rise of 1 instead of 0.
            previousGate_ = gate_;
            s.pitch.push_back(pitch_);
            s.gate.push_back(gate_);
            s.velocity.push_back(velocity_);
            s.gain.push_back(gain_);
            s.wheel.push_back(wheel_);
            s.bend.push_back(bend_);
            // The trigger level 2 lasts a single frame, then the gate holds at 1 until a release.
            if (gate_ > 1.5f)
                gate_ -= 1.0f;
            noteSeen_ = false;
            // Stops at the maximum instead of overflowing. Counting covers whole blocks, because
            // the release resets the counter on receipt: a release at frame 20 of a 40-frame block
            // leaves 40, not 20.
            if (counting_ && counter_ < std::numeric_limits<std::int32_t>::max())
                ++counter_;
        }
        queue_.clear();
        next_ = 0;
        s.counter = counter_;
        s.counting = counting_;
        return s;
    }

private:
    // An event reduced to its effect. For notes, value is the pitch in hundredths of a semitone
    // and gate is 0 for closed, 1 for held or 2 for trigger. For controllers, value is the
    // controller number; for bends, it is the bend itself.
    struct Entry {
        std::int32_t frame;
        int status;
        float value;
        float amount; // negative: the velocity of the sound playing when taken
        float gate;
    };

    // Scales 0..127 to 0..1.
    static float unit(int byte) { return static_cast<float>(byte * 0.007874015748); }

    // The channel is masked off, so events of all channels act alike. A note-on with velocity 0
    // takes the release branch.
    void accept(const Ev& e) {
        const int status = e.status & 0xF0;
        if (status == 0x90 && e.data2 > 0) {
            // Key 0 cannot be held, because a top of 0 stands for an empty stack.
            if (e.data1 == 0)
                return;
            stack_.push(e.data1);
            counter_ = 0;
            counting_ = false;
            queue({e.frame, 0x90, e.data1 * 100.0f, unit(e.data2), 2.0f});
        } else if (status == 0x80 || status == 0x90) {
            // Read before the key is removed. Releasing the sounding key triggers the key beneath
            // it with gate 2; releasing another held key leaves the gate at 1.
            const float handBack = e.data1 == stack_.top() ? 2.0f : 1.0f;
            stack_.remove(e.data1);
            counter_ = 0;
            // The countdown runs only while no key is held, and each release restarts it from 0.
            counting_ = stack_.top() == 0;
            if (stack_.top() == 0)
                queue({e.frame, status, stack_.lastTop() * 100.0f, -1.0f, 0.0f});
            else
                queue({e.frame, status, stack_.top() * 100.0f, -1.0f, handBack});
        } else if (status == 0xB0 && e.data1 == 1) {
            queue({e.frame, 0xB0, 1.0f, unit(e.data2), 0.0f});
        } else if (status == 0xB0 && e.data1 == 123) {
            stack_.clear();
            counter_ = 0;
            counting_ = true;
            // The gate closes on receipt, so it is already down from the block's first frame. The
            // queued entry closes it again at its own frame for notes that came before it: with a
            // note at 5 and this controller at 10, the gate is 0 up to frame 4, open from 5 to 9,
            // then 0.
            gate_ = 0.0f;
            queue({e.frame, 0xB0, 123.0f, 0.0f, 0.0f});
        } else if (status == 0xE0) {
            // The 14-bit bend, with its centre 8192 giving exactly 0. Each side has its own scale:
            // 0 gives -1, 4096 gives -0.5 and 16383 gives about 1.0001.
            const int v = e.data2 * 128 + e.data1;
            float amount = 0.0f;
            if (v < 8192)
                amount = static_cast<float>(v / 8192.0 - 1.0);
            else if (v > 8192)
                amount = static_cast<float>(v * 0.00012208521548040532 - 1.0);
            queue({e.frame, 0xE0, amount, 0.0f, 0.0f});
        }
    }

    // Beyond the queue's capacity each kind keeps the effect of its last event, taken as one
    // unit at the frame of the last event folded in; a release of a held key that is not
    // sounding does not cancel a trigger still waiting there.
    void queue(const Entry& entry) {
        // Once something is folded, later events are folded too, even with room in the queue, so
        // that none overtakes the tail.
        if (!tailAny() && queue_.size() < MidiIntake::kQueueCapacity) {
            queue_.push_back(entry);
            return;
        }
        tailFrame_ = entry.frame;
        // Kept apart from the note entry, which a later release may replace. A note-on with
        // velocity 0 carries a negative amount and does not count.
        if (entry.status == 0x90 && entry.amount >= 0.0f) {
            tailNoteOnVelocity_ = entry.amount;
            tailNoteOn_ = true;
        }
        const bool note = entry.status == 0x80 || entry.status == 0x90;
        if (entry.status == 0xE0) {
            tailBendEntry_ = entry;
            tailBend_ = true;
        } else if (!note && entry.value == 1.0f) {
            tailWheelEntry_ = entry;
            // Only the modulation wheel gets here; controller 123 has the value 123 and is folded
            // with the notes below, as it also sets the gate.
            tailWheel_ = true;
        } else {
            const bool tailTriggers =
                tailNote_ && tailNoteEntry_.status != 0xB0 && tailNoteEntry_.gate == 2.0f;
            // With keys 60 and 64 pressed and 60 then released, the release would bring pitch 6400
            // with gate 1. Keeping the waiting entry, also 6400 but with gate 2, preserves the
            // trigger.
            if (!(note && entry.gate == 1.0f && tailTriggers))
                tailNoteEntry_ = entry;
            tailNote_ = true;
        }
    }

    bool tailAny() const { return tailNote_ || tailWheel_ || tailBend_; }

    void apply(const Entry& e) {
        if (e.status == 0x80 || e.status == 0x90) {
            // A pitch of 0 means there is no last key to name. Such a release leaves the pitch
            // alone and closes the gate only if no entry with a pitch was applied in the same
            // frame.
            if (e.value != 0.0f) {
                pitch_ = e.value;
                // A note-on brings its own velocity. A release has none: over an open gate the
                // next latch repeats the current velocity, while from silence the pending one
                // stays, so a press and hand-back within one frame still sound with the pressed
                // velocity.
                if (e.amount >= 0.0f)
                    pending_ = e.amount;
                else if (previousGate_ >= 0.5f)
                    pending_ = velocity_;
                gate_ = e.gate;
                noteSeen_ = true;
            } else if (!noteSeen_) {
                gate_ = 0.0f;
            }
        } else if (e.status == 0xB0) {
            if (e.value == 123.0f)
                gate_ = e.gate;
            else
                wheel_ = e.amount;
        } else {
            bend_ = e.value;
        }
    }

    // Curve 0 ignores velocity, 0.5 passes it through, and other values use the table.
    float gainFor(float v, float curve) const {
        if (curve == 0.0f)
            return 0.8f;
        if (curve == 0.5f)
            return v;
        // Truncated, not rounded: a product just below a whole number picks the lower entry, and
        // the intake must do likewise to match exactly.
        int i = static_cast<int>(static_cast<double>(v) * 127.0);
        return table_[i < 0 ? 0 : i > 127 ? 127 : i];
    }

    NoteStack stack_;
    std::vector<Entry> queue_;
    std::size_t next_ = 0;
    bool tailNote_ = false, tailWheel_ = false, tailBend_ = false, tailNoteOn_ = false;
    float tailNoteOnVelocity_ = 0.0f;
    std::int32_t tailFrame_ = 0;
    Entry tailNoteEntry_{}, tailWheelEntry_{}, tailBendEntry_{};
    float table_[128];
    // Before the first note the pitch buffer holds 5200. pending_ is the velocity waiting for the
    // next latch, velocity_ the latched one.
    float pitch_ = 5200.0f, gate_ = 0.0f, previousGate_ = 0.0f, velocity_ = 0.0f, gain_ = 0.0f;
    float wheel_ = 0.0f, bend_ = 0.0f, pending_ = 0.0f;
    bool noteSeen_ = false;
    std::int32_t counter_ = 0;
    bool counting_ = false;
};

// The intake under test, fed through a host-style event list.
// Slices that begin with the sleep counter past a threshold can be skipped as the render pass
// skips them: the distribution gets no buffers.
class Intake {
public:
    long skippedFrames() const { return skipped_; }

    // Call before the first block to skip from the start. A slice is skipped only if the counter
    // is above the threshold when it begins.
    void sleepsPast(std::int32_t threshold) {
        sleeps_ = true;
        threshold_ = threshold;
    }

    void send(const std::vector<Ev>& events) { rig_.send(events); }

    Rendered block(int frames, const std::vector<int>& slices, float triggerMode, float curve) {
        Rendered s;
        // Only the base part is assigned, because the callback fills s.read during this same call
        // and assigning the whole object would wipe it.
        static_cast<Signals&>(s) = rig_.block(
            frames, slices, triggerMode, curve, [&](int start, int length, ControlBuffers& out) {
                if (!sleeps_ || rig_.sleep.counter <= threshold_)
                    return;
                // Empty buffers tell the distribution that nothing will be read; it must still
                // consume events and count.
                out = ControlBuffers{};
                if (s.read.empty())
                    s.read.assign(static_cast<std::size_t>(frames), true);
                std::fill_n(s.read.begin() + start, length, false);
                skipped_ += length;
            });
        return s;
    }

private:
    test_support::IntakeRig rig_;
    bool sleeps_ = false;
    std::int32_t threshold_ = 0;
    long skipped_ = 0;
};

// Compares floats exactly, without a tolerance. A failed ASSERT only leaves this function, so the
// calling test goes on to its next block.
void expectSame(const Signals& want, const Rendered& got, const std::string& where) {
    const char* names[] = {"notePitch",    "gate",     "velocity",
                           "velocityGain", "modWheel", "pitchBend"};
    const std::vector<float>* a[] = {&want.pitch, &want.gate,  &want.velocity,
                                     &want.gain,  &want.wheel, &want.bend};
    const std::vector<float>* b[] = {&got.pitch, &got.gate,  &got.velocity,
                                     &got.gain,  &got.wheel, &got.bend};
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(a[i]->size(), b[i]->size());
        for (std::size_t k = 0; k < a[i]->size(); ++k) {
            if (!got.read.empty() && !got.read[k]) {
                // A skipped frame must still hold -99; another value means that the intake wrote
                // into a slice it got no buffers for.
                ASSERT_EQ((*b[i])[k], -99.0f)
                    << where << ": " << names[i] << " written at skipped frame " << k;
                continue;
            }
            ASSERT_EQ((*a[i])[k], (*b[i])[k]) << where << ": " << names[i] << " at frame " << k;
        }
    }
    ASSERT_EQ(want.counter, got.counter) << where << ": sleep counter";
    ASSERT_EQ(want.counting, got.counting) << where << ": sleep counting";
}

// One host block: its events (in one or more processEvents calls), length and slices.
struct Block {
    std::vector<std::vector<Ev>> calls;
    int frames;
    // Slice lengths in order; empty means one whole block. They may add up to less than frames, as
    // 12 and 9 do in a block of 40, and the remaining frames are compared as well.
    std::vector<int> slices;
};

struct ReferenceCase {
    const char* name;
    std::vector<Block> blocks;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// case.
void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.name;
}

// Cycles through five kinds of event. Frames climb by 7 and wrap, so they are unsorted: with a
// spread of 64 they run -3, 4, 11 up to 60, then 3. The range is -3 to spread - 4.
std::vector<Ev> flood(int count, std::int32_t spread) {
    std::vector<Ev> events;
    for (int i = 0; i < count; ++i) {
        const std::int32_t frame = (i * 7) % spread - 3;
        switch (i % 5) {
        case 0:
            events.push_back(on(frame, 40 + i % 13, 1 + i % 127));
            break;
        case 1:
            events.push_back(off(frame, 40 + (i * 3) % 13));
            break;
        case 2:
            events.push_back(cc(frame, 1, i % 128));
            break;
        case 3:
            events.push_back(bend(frame, i % 128, (i * 5) % 128));
            break;
        default:
            events.push_back(on(frame, 41 + i % 11, 60));
            break;
        }
    }
    return events;
}

const std::vector<int> kWhole = {};
const std::vector<int> kOneByOne(64, 1);

// Blocks of one case run in sequence on the same objects, so keys held at the end of one block are
// still held in the next.
std::vector<ReferenceCase> referenceCases() {
    return {
        {"LegatoHandBack", {{{{on(10, 60), on(20, 64), off(30, 64)}}, 40, kWhole}}},
        {"ReleaseStartsCountdown",
         {{{{on(10, 60), off(20, 60)}}, 40, kWhole}, {{}, 40, kWhole}, {{}, 17, {5, 5}}}},
        {"UnsortedFrames",
         {{{{on(30, 60), off(10, 60), on(20, 62), on(5, 64), off(25, 64)}}, 40, {12, 9}}}},
        {"NegativeFrames", {{{{on(-3, 60), cc(-1, 1, 50), off(-8, 60), on(4, 61)}}, 16, kWhole}}},
        {"PastTheBlock",
         {{{{on(10, 60), off(100, 60)}}, 40, kWhole},
          {{{on(45, 62), bend(90, 0, 100)}}, 40, {39}},
          {{{cc(1000000, 1, 90), off(std::numeric_limits<std::int32_t>::max(), 62)}}, 8, kWhole}}},
        {"SameFrameEntries",
         {{{{on(10, 60), off(10, 60), on(10, 62), cc(10, 1, 64), bend(10, 0, 0)}}, 20, kWhole}}},
        {"NoteRightAfterTrigger",
         {{{{on(5, 60, 100), on(6, 64, 50), off(7, 64), on(8, 65, 30)}}, 16, kWhole}}},
        {"AllNotesOffWithNotesHeld",
         {{{{on(0, 60), on(5, 62)}}, 16, kWhole},
          {{{on(5, 64), cc(10, 123, 0), off(12, 62), cc(13, 1, 9)}}, 16, {4, 4, 4}}}},
        {"NoteZero", {{{{on(2, 60), on(4, 0), off(6, 0), off(8, 60), off(10, 0)}}, 16, kWhole}}},
        {"FirstAndLastFrame",
         {{{{on(0, 60), off(31, 60)}}, 32, kWhole}, {{{on(31, 62), on(0, 63)}}, 32, {31}}}},
        {"SeveralCallsPerBlock",
         {{{{on(10, 60)}, {on(20, 64), cc(2, 1, 30)}, {off(30, 64), bend(35, 5, 70)}}, 40, {20}}}},
        {"OneFrameBlocks",
         {{{{on(0, 60)}}, 1, kWhole},
          {{{on(3, 62), off(-1, 62)}}, 1, kWhole},
          {{}, 1, kWhole},
          {{{off(0, 60)}}, 1, kWhole},
          {{}, 1, kWhole}}},
        {"SliceByFrame",
         {{{{on(3, 60, 20), cc(3, 1, 5), on(17, 64, 90), bend(18, 0, 80), off(40, 64), on(63, 67)}},
           64,
           kOneByOne},
          {{{off(70, 67), on(0, 50)}}, 64, kOneByOne}}},
        {"FloodBeyondQueue",
         {{{flood(300, 64)}, 64, kWhole},
          {{flood(700, 40)}, 64, {10, 30}},
          {{flood(250, 64), flood(20, 30)}, 64, kOneByOne},
          {{}, 64, kWhole}}},
    };
}

class AgainstReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(AgainstReference, EveryFrameAgrees) {
    for (float triggerMode : {0.0f, 1.0f}) {
        for (float curve : {0.0f, 0.5f, 1.0f}) {
            // Fresh objects for each pair of trigger mode and curve, so no held key or latched
            // velocity leaks from one pair into another.
            Reference reference;
            Intake intake;
            int index = 0;
            for (const Block& b : GetParam().blocks) {
                for (const auto& events : b.calls) {
                    reference.send(events);
                    intake.send(events);
                }
                const std::string where = "block " + std::to_string(index++) + ", trigger mode " +
                                          std::to_string(triggerMode) + ", curve " +
                                          std::to_string(curve);
                expectSame(reference.block(b.frames, triggerMode, curve),
                           intake.block(b.frames, b.slices, triggerMode, curve), where);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AgainstReference, ::testing::ValuesIn(referenceCases()),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                             // GoogleTest needs unique names made of letters, digits or
                             // underscores here.
                             return info.param.name;
                         });

// Random blocks: any mix of kinds, frames from before the block to past its end, random slices.
TEST(AgainstReference, RandomBlocks) {
    // A fixed seed, so the round and block named in a failure can be found again by running the
    // test again.
    std::uint32_t seed = 2718281;
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return (seed >> 8) % range;
    };
    long skipped = 0;
    for (int round = 0; round < 300; ++round) {
        Reference reference;
        Intake intake;
        // Every other round sleeps past a short threshold, so that slices are skipped, wake
        // and fall asleep again in the middle of blocks.
        if (round % 4 >= 2)
            intake.sleepsPast(round * 37 % 80);
        // Mode repeats every 2 rounds, curve every 3 and sleeping every 4, so 12 rounds cover each
        // combination once and 300 rounds cover it 25 times.
        const float triggerMode = static_cast<float>(round % 2);
        const float curve = 0.5f * static_cast<float>(round % 3);
        for (int b = 0; b < 6; ++b) {
            const int frames = 1 + static_cast<int>(next(96));
            // One block in four draws up to 399 events, the others at most 11.
            const int count =
                next(4) == 0 ? static_cast<int>(next(400)) : static_cast<int>(next(12));
            std::vector<Ev> events;
            for (int i = 0; i < count; ++i) {
                // From -6 to frames + 9: a block of 40 gets frames from -6 to 49.
                const std::int32_t frame =
                    static_cast<std::int32_t>(next(static_cast<std::uint32_t>(frames) + 16)) - 6;
                // Only eight keys, so that releases often hit a held key and presses repeat one.
                const int note = static_cast<int>(next(8)); // note 0 included
                switch (next(9)) {
                case 0:
                    events.push_back(cc(frame, 123, 0));
                    break;
                case 1:
                    events.push_back(cc(frame, 1, static_cast<int>(next(128))));
                    break;
                case 2:
                    events.push_back(
                        bend(frame, static_cast<int>(next(128)), static_cast<int>(next(128))));
                    break;
                case 3:
                case 4:
                case 5:
                    events.push_back(off(frame, note));
                    break;
                default:
                    // Velocity 0 can be drawn, which makes this a release.
                    events.push_back(on(frame, note, static_cast<int>(next(128))));
                    break;
                }
            }
            reference.send(events);
            intake.send(events);
            std::vector<int> slices;
            // Stops with a chance of one in three before each slice, so the list may be empty or
            // fall short of the block, but never exceeds it.
            for (int left = frames; left > 0 && next(3) != 0;) {
                const int length = 1 + static_cast<int>(next(static_cast<std::uint32_t>(left)));
                slices.push_back(length);
                left -= length;
            }
            expectSame(reference.block(frames, triggerMode, curve),
                       intake.block(frames, slices, triggerMode, curve),
                       "round " + std::to_string(round) + ", block " + std::to_string(b));
        }
        skipped += intake.skippedFrames();
    }
    // Guards the test itself: without a skipped slice, the sleeping rounds would prove nothing
    // about skipping.
    EXPECT_GT(skipped, 0) << "no slice was skipped";
}

} // namespace
} // namespace talvo
