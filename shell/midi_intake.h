// MIDI intake: the note stack, the event queue filled by processEvents, and the per-frame
// distribution into the six control buffers.
//
// Life of an event: processEvents filters it, changes the note stack and the sleep countdown at
// once and appends an entry to the queue. The render pass then calls distributeEvents for the
// slices of the host block; each entry is taken at its frame, in queue order. The last frame of
// the block takes whatever is still queued, and the queue is empty again for the next block.
#pragma once

#include "engine/relaxed.h"
#include "engine/signal.h"
#include "engine/tuning.h"
#include "platform/vst2/aeffect.h"
#include "shell/note_stack.h"

#include <cstdint>

namespace talvo {

// The engine's sleep countdown. The intake starts and stops it; the render pass compares it.
struct SleepCountdown {
    std::int32_t counter = 0; // frames since the last note was released
    // Frames after which a released voice counts as silent: stored by setParameter ("Release")
    // on any thread, read by the render pass.
    Relaxed<std::int32_t> threshold = 0;
    bool counting = false;
};

// Pitches from a tuning master, which take the tuning table's place while the master is followed.
// Asked on the audio thread, for keys 0..127 on MIDI channels 0..15.
class NoteRetuning {
public:
    // The key is left out: its note-on plays nothing.
    virtual bool filtersNote(int key, int channel) = 0;
    virtual float notePitch(int key, int channel) = 0; // cents

protected:
    ~NoteRetuning() = default;
};

// Where the distribution writes: the engine's control signals. For a slice that is not rendered
// (all six null) its entries are taken and its frames counted as usual, but nothing is written.
using ControlBuffers = ControlSignals;

class MidiIntake {
public:
    static constexpr int kQueueCapacity = 256;
    static constexpr int kVelocitySteps = 128;

    MidiIntake(); // allocates the velocity table through the engine allocator
    ~MidiIntake();
    MidiIntake(const MidiIntake&) = delete;
    MidiIntake& operator=(const MidiIntake&) = delete;

    bool ready() const; // false when the velocity table could not be allocated

    // Queues the block's events; changes the note stack and the sleep countdown at once.
    // Several calls before one process call append to each other. Notes take their pitches
    // from `tuning`; a key it leaves unmapped is not played. With a `master`, they take the
    // master's pitches instead, and a key the master filters out is not played.
    void processEvents(const vst2::VstEvents* events, SleepCountdown& sleep,
                       const TuningTable& tuning = kEqualTemperament,
                       NoteRetuning* master = nullptr);

    // The key whose pitch the voice plays (held, or in its release) takes the master's pitch
    // now: once per block, for a note that the master retunes while it sounds. Entries still
    // queued keep the pitches they were given.
    void followRetuning(NoteRetuning& master);

    // Takes the queued entries at their frames and fills the control buffers for the frames
    // sliceStart .. sliceStart+sliceFrames-1 of a host block of blockFrames frames (the render
    // pass may cut a long host block into slices); out[0] is frame sliceStart. triggerMode and
    // velocityCurve are the current values of those two parameters.
    //
    // Slices must come in order. The read position lives across slices and across calls: it
    // only ever moves forward over the queued entries, and goes back to 0 together with the
    // queue's count when the slice holding the block's last frame has taken every entry. A
    // sliced block therefore gives exactly what one call over the whole block gives. Should a
    // block end before its last frame (the next processEvents, or a slice starting at frame
    // 0, arrives first), its waiting entries are overdue and are taken at the next frame.
    void distributeEvents(std::int32_t sliceStart, std::int32_t sliceFrames,
                          std::int32_t blockFrames, const ControlBuffers& out, float triggerMode,
                          float velocityCurve, SleepCountdown& sleep);

    // Read-only views, for tests.
    const NoteStack& noteStack() const { return noteStack_; }
    int queuedEntries() const { return queueCount_ - readPosition_; }
    bool overflowPending() const { return tail_.any(); }
    float velocityTableEntry(int index) const;

private:
    // Frames k..k+run-1 of the six buffers given the current values.
    void fillControls(const ControlBuffers& out, std::int32_t k, std::int32_t run) const;

    // An entry of the queue as processEvents builds it.
    struct Entry {
        std::int32_t frame = 0;
        std::int32_t status = 0;
        float value = 0.0f;
        float amount = 0.0f;
        float gateValue = 0.0f;
        std::int32_t key = 0; // of the pitch in `value`; 0 for none
    };

    // What events beyond the queue's capacity leave behind: per kind of state, the effect of
    // the last of them. Taken as one unit after the queue's last entry.
    struct OverflowTail {
        bool hasNote = false; // a note entry or a controller-123 entry
        bool hasWheel = false;
        bool hasBend = false;
        std::int32_t frame = 0; // frame of the last event folded in
        bool hasNoteOnVelocity = false;
        float noteOnVelocity = 0.0f; // of the last note-on folded in
        Entry note;
        Entry wheel;
        Entry bend;
        bool any() const { return hasNote || hasWheel || hasBend; }
    };

    void acceptMidi(const vst2::VstMidiEvent& event, SleepCountdown& sleep,
                    const TuningTable& tuning, NoteRetuning* master);
    float pitchOfKey(int key, const TuningTable& tuning, NoteRetuning* master) const;
    void enqueue(const Entry& entry);
    void compactQueue();
    void markWaitingOverdue();
    void applyEntry(const Entry& entry);
    Entry queuedEntry(int index) const;
    // The next frame at which an entry is taken (the block's last frame at the latest), or the
    // largest int64 when nothing waits.
    std::int64_t nextDueFrame(std::int64_t lastFrame) const;
    float velocityGainFor(float velocity, float velocityCurve) const;

    float* velocityTable_ = nullptr;
    NoteStack noteStack_;

    // The queue: six parallel arrays. Entries [readPosition_, queueCount_) wait to be taken.
    std::int32_t frame_[kQueueCapacity] = {};
    std::int32_t status_[kQueueCapacity] = {};
    float value_[kQueueCapacity] = {};
    float amount_[kQueueCapacity] = {};
    float gateValue_[kQueueCapacity] = {};
    std::uint8_t key_[kQueueCapacity] = {};
    int queueCount_ = 0;
    int readPosition_ = 0;
    OverflowTail tail_;
    bool blockOpen_ = false; // a block's slices have begun and its last frame has not come

    // Control states, kept from block to block.
    float pitchState_ = 5200.0f; // cents
    int soundingKey_ = 0;        // whose pitch pitchState_ is; 0 before any
    // The MIDI channel of each key's last note-on, for the master's look-ups of held keys.
    std::uint8_t keyChannel_[NoteStack::kNotes] = {};
    float gateState_ = 0.0f; // 2 on a trigger frame, 1 while a note sounds, 0 without
    float previousGate_ = 0.0f;
    float velocityState_ = 0.0f; // 0..1, from the last trigger
    // No note has sounded yet: no gain. Written to every frame until the first trigger.
    float velocityGainState_ = 0.0f;
    float wheelState_ = 0.0f; // 0..1
    float bendState_ = 0.0f;  // -1 .. just above +1
    // The velocity the next trigger takes: that of the last note-on taken, or of the sound that
    // is playing for a release that hands the voice back to a held key. Whether a note entry
    // with a pitch was taken at the current frame.
    float pendingVelocity_ = 0.0f;
    bool noteSeen_ = false;
};

} // namespace talvo
