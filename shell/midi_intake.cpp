#include "shell/midi_intake.h"

#include "engine/allocation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <xmmintrin.h> // SSE: the x86-64 baseline, and required of the 32-bit builds

namespace talvo {

namespace {

constexpr int kStatusNoteOff = 0x80;
constexpr int kStatusNoteOn = 0x90;
constexpr int kStatusController = 0xB0;
constexpr int kStatusPitchBend = 0xE0;
constexpr int kControllerModWheel = 1;
constexpr int kControllerAllNotesOff = 123;
constexpr float kMarkerModWheel = 1.0f;
constexpr float kMarkerAllNotesOff = 123.0f;

constexpr float kGateTrigger = 2.0f;
constexpr float kGateHeld = 1.0f;
constexpr float kGateOff = 0.0f;

// Twelve decimal places, not the exact 1/127: 127 still gives exactly 1.0 in float.
constexpr double kMidiToUnit = 0.007874015748;
// 1/8192 below the bend centre, 1/8191 above it.
constexpr double kBendScaleBelow = 0.0001220703125;
constexpr double kBendScaleAbove = 0.00012208521548040532;
constexpr int kBendCentre = 8192;

// The velocity table spans 24 dB over the 127 steps above entry 0.
constexpr double kOneOver127 = 0.007874015748031496;
constexpr double kVelocityTableDecades = 1.2;
// The gain of the "off" velocity curve.
constexpr float kFixedVelocityGain = 0.8f;

// A note-off has no velocity of its own: this marker makes it carry the velocity of the sound
// that is playing when it is taken. Real velocities are never negative.
constexpr float kVelocityOfSoundingNote = -1.0f;

// Hosts disagree on whether byteSize counts the type and byteSize fields (24 or 32 for a MIDI
// event); anything smaller cannot hold the MIDI bytes.
constexpr vst2::VstInt32 kMinMidiEventBytes = 24;

float midiToUnit(int dataByte) {
    return static_cast<float>(dataByte * kMidiToUnit);
}

float bendAmount(int data1, int data2) {
    const int position = data2 * 128 + data1;
    if (position < kBendCentre)
        return static_cast<float>(position * kBendScaleBelow - 1.0);
    if (position == kBendCentre)
        return 0.0f; // the scale above the centre gives 1/8191 here, not rest
    return static_cast<float>(position * kBendScaleAbove - 1.0);
}

// Saturates instead of wrapping: once past any threshold the counter stays past it.
void advanceCountdown(SleepCountdown& sleep, std::int32_t frames) {
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    sleep.counter = sleep.counter > most - frames ? most : sleep.counter + frames;
}

// The pitch of a note entry that leaves the voice where it is: no key was ever held.
constexpr float kNoPitch = std::numeric_limits<float>::quiet_NaN();

bool hasPitch(float value) {
    return value == value;
}

bool isNoteEntry(std::int32_t status) {
    return status == kStatusNoteOff || status == kStatusNoteOn;
}

} // namespace

MidiIntake::MidiIntake() {
    velocityTable_ = static_cast<float*>(engineAllocate(kVelocitySteps * sizeof(float)));
    if (!velocityTable_)
        return;
    for (int i = 0; i < kVelocitySteps; ++i)
        velocityTable_[i] =
            static_cast<float>(std::pow(10.0, (i * kOneOver127 - 1.0) * kVelocityTableDecades));
}

MidiIntake::~MidiIntake() {
    engineFree(velocityTable_);
}

bool MidiIntake::ready() const {
    return velocityTable_ != nullptr;
}

float MidiIntake::velocityTableEntry(int index) const {
    if (!ready() || index < 0 || index >= kVelocitySteps)
        return 0.0f;
    return velocityTable_[index];
}

// A held key keeps sounding at its table's pitch also where a table published after its note-on
// leaves it unmapped, or the master filters it out since: only note-ons of such keys are refused.
float MidiIntake::pitchOfKey(int key, const TuningTable& tuning, NoteRetuning* master) const {
    if (key == 0)
        return kNoPitch;
    return master ? master->notePitch(key, keyChannel_[key]) : tuning.pitch[key];
}

void MidiIntake::followRetuning(NoteRetuning& master) {
    if (soundingKey_ != 0)
        pitchState_ = master.notePitch(soundingKey_, keyChannel_[soundingKey_]);
}

void MidiIntake::processEvents(const vst2::VstEvents* events, SleepCountdown& sleep,
                               const TuningTable& tuning, NoteRetuning* master) {
    if (!ready() || events == nullptr || events->numEvents <= 0)
        return;
    if (blockOpen_)
        markWaitingOverdue();
    compactQueue();
    vst2::VstEvent* const* list = vst2::eventPointers(*events);
    for (vst2::VstInt32 i = 0; i < events->numEvents; ++i) {
        const vst2::VstEvent* event = list[i];
        if (event == nullptr || event->type != vst2::kVstMidiType ||
            event->byteSize < kMinMidiEventBytes)
            continue;
        acceptMidi(*reinterpret_cast<const vst2::VstMidiEvent*>(event), sleep, tuning, master);
    }
}

void MidiIntake::acceptMidi(const vst2::VstMidiEvent& event, SleepCountdown& sleep,
                            const TuningTable& tuning, NoteRetuning* master) {
    const int status = static_cast<unsigned char>(event.midiData[0]) & 0xF0; // any channel
    const int channel = static_cast<unsigned char>(event.midiData[0]) & 0x0F;
    const int data1 = static_cast<unsigned char>(event.midiData[1]) & 0x7F;
    const int data2 = static_cast<unsigned char>(event.midiData[2]) & 0x7F;

    Entry entry;
    entry.frame = event.deltaFrames;

    if (status == kStatusNoteOn && data2 > 0) {
        // Note 0 marks the empty note stack and can never be held: the key is not played.
        if (data1 == 0 || (master ? master->filtersNote(data1, channel) : !tuning.mapped[data1]))
            return;
        keyChannel_[data1] = static_cast<std::uint8_t>(channel);
        entry.status = kStatusNoteOn;
        entry.value = pitchOfKey(data1, tuning, master);
        entry.key = data1;
        entry.amount = midiToUnit(data2);
        entry.gateValue = kGateTrigger;
        noteStack_.push(data1);
        sleep.counter = 0;
        sleep.counting = false;
        enqueue(entry);
    } else if (status == kStatusNoteOff || status == kStatusNoteOn) {
        // The release velocity is ignored.
        const float handBackGate = data1 == noteStack_.top() ? kGateTrigger : kGateHeld;
        noteStack_.remove(data1);
        entry.status = status;
        entry.amount = kVelocityOfSoundingNote;
        sleep.counter = 0;
        if (noteStack_.top() == 0) {
            entry.key = noteStack_.lastTop();
            entry.value = pitchOfKey(entry.key, tuning, master);
            entry.gateValue = kGateOff;
            sleep.counting = true;
        } else {
            entry.key = noteStack_.top();
            entry.value = pitchOfKey(entry.key, tuning, master);
            entry.gateValue = handBackGate;
            sleep.counting = false;
        }
        enqueue(entry);
    } else if (status == kStatusController) {
        if (data1 == kControllerModWheel) {
            entry.status = kStatusController;
            entry.value = kMarkerModWheel;
            entry.amount = midiToUnit(data2);
            enqueue(entry);
        } else if (data1 == kControllerAllNotesOff) {
            noteStack_.clear();
            entry.status = kStatusController;
            entry.value = kMarkerAllNotesOff;
            entry.gateValue = kGateOff;
            sleep.counter = 0;
            sleep.counting = true;
            gateState_ = kGateOff; // at once, not only from the entry's frame
            enqueue(entry);
        }
    } else if (status == kStatusPitchBend) {
        entry.status = kStatusPitchBend;
        entry.value = bendAmount(data1, data2);
        enqueue(entry);
    }
}

void MidiIntake::enqueue(const Entry& entry) {
    if (!tail_.any() && queueCount_ < kQueueCapacity) {
        frame_[queueCount_] = entry.frame;
        status_[queueCount_] = entry.status;
        value_[queueCount_] = entry.value;
        amount_[queueCount_] = entry.amount;
        gateValue_[queueCount_] = entry.gateValue;
        key_[queueCount_] = static_cast<std::uint8_t>(entry.key);
        ++queueCount_;
        return;
    }
    // The queue is full. The note stack has already seen this event; fold its effect into the
    // tail, so that after the tail is taken the voice is what the stack says.
    tail_.frame = entry.frame;
    if (entry.status == kStatusNoteOn && entry.amount >= 0.0f) {
        tail_.noteOnVelocity = entry.amount;
        tail_.hasNoteOnVelocity = true;
    }
    if (entry.status == kStatusPitchBend) {
        tail_.bend = entry;
        tail_.hasBend = true;
    } else if (entry.status == kStatusController && entry.value == kMarkerModWheel) {
        tail_.wheel = entry;
        tail_.hasWheel = true;
    } else {
        // A release of a held key that is not sounding leaves the sounding key in place; it
        // must not cancel a trigger of that key that is still waiting in the tail.
        const bool keepsPendingTrigger =
            tail_.hasNote && isNoteEntry(entry.status) && entry.gateValue == kGateHeld &&
            isNoteEntry(tail_.note.status) && tail_.note.gateValue == kGateTrigger;
        if (!keepsPendingTrigger)
            tail_.note = entry;
        tail_.hasNote = true;
    }
}

void MidiIntake::compactQueue() {
    // Only a block whose last frame never came leaves taken entries in front of waiting ones.
    if (readPosition_ == 0)
        return;
    const int waiting = queueCount_ - readPosition_;
    for (int i = 0; i < waiting; ++i) {
        const int from = readPosition_ + i;
        frame_[i] = frame_[from];
        status_[i] = status_[from];
        value_[i] = value_[from];
        amount_[i] = amount_[from];
        gateValue_[i] = gateValue_[from];
        key_[i] = key_[from];
    }
    queueCount_ = waiting;
    readPosition_ = 0;
}

void MidiIntake::markWaitingOverdue() {
    // Earlier than any frame: taken at the first frame distributed from now on.
    constexpr std::int32_t overdue = std::numeric_limits<std::int32_t>::min();
    for (int i = readPosition_; i < queueCount_; ++i)
        frame_[i] = overdue;
    tail_.frame = overdue;
    blockOpen_ = false;
}

MidiIntake::Entry MidiIntake::queuedEntry(int index) const {
    Entry entry;
    entry.frame = frame_[index];
    entry.status = status_[index];
    entry.value = value_[index];
    entry.amount = amount_[index];
    entry.gateValue = gateValue_[index];
    entry.key = key_[index];
    return entry;
}

void MidiIntake::applyEntry(const Entry& entry) {
    if (isNoteEntry(entry.status)) {
        if (hasPitch(entry.value)) {
            pitchState_ = entry.value;
            soundingKey_ = entry.key;
            // A release that hands the voice back carries the velocity of the sound playing. If
            // nothing sounded before this frame, the keys were struck and released within it:
            // the voice takes the velocity of the last key struck, not a stale one.
            if (entry.amount >= 0.0f)
                pendingVelocity_ = entry.amount;
            else if (previousGate_ >= 0.5f)
                pendingVelocity_ = velocityState_;
            gateState_ = entry.gateValue;
            noteSeen_ = true;
        } else if (!noteSeen_) {
            gateState_ = kGateOff;
        }
    } else if (entry.status == kStatusController) {
        if (entry.value == kMarkerAllNotesOff)
            gateState_ = entry.gateValue;
        else if (entry.value == kMarkerModWheel)
            wheelState_ = entry.amount;
    } else if (entry.status == kStatusPitchBend) {
        bendState_ = entry.value;
    }
}

float MidiIntake::velocityGainFor(float velocity, float velocityCurve) const {
    if (velocityCurve == 0.0f)
        return kFixedVelocityGain;
    if (velocityCurve == 0.5f)
        return velocity;
    // Truncated from the float velocity in double precision: the stored quotient lies just
    // below the exact one for many velocities, which then read the entry below their own.
    const double scaled = static_cast<double>(velocity) * 127.0;
    int index = 0;
    if (scaled >= kVelocitySteps - 1)
        index = kVelocitySteps - 1;
    else if (scaled > 0.0)
        index = static_cast<int>(scaled);
    return velocityTable_[index];
}

std::int64_t MidiIntake::nextDueFrame(std::int64_t lastFrame) const {
    std::int64_t due = std::numeric_limits<std::int64_t>::max();
    if (readPosition_ < queueCount_)
        due = frame_[readPosition_];
    else if (tail_.any())
        due = tail_.frame;
    else
        return due;
    return due < lastFrame ? due : lastFrame;
}

// Four frames to a store.
void MidiIntake::fillControls(const ControlBuffers& out, std::int32_t k, std::int32_t run) const {
    float* const buffers[] = {out.notePitch, out.velocity,  out.velocityGain,
                              out.modWheel,  out.pitchBend, out.gate};
    const float values[] = {pitchState_, velocityState_, velocityGainState_,
                            wheelState_, bendState_,     gateState_};
    const std::int32_t end = k + run;
    std::int32_t at = k;
    if (run >= 4) {
        __m128 fours[6];
        for (int b = 0; b < 6; ++b)
            fours[b] = _mm_set1_ps(values[b]);
        for (; at + 4 <= end; at += 4)
            for (int b = 0; b < 6; ++b)
                _mm_storeu_ps(buffers[b] + at, fours[b]);
    }
    for (; at < end; ++at)
        for (int b = 0; b < 6; ++b)
            buffers[b][at] = values[b];
}

void MidiIntake::distributeEvents(std::int32_t sliceStart, std::int32_t sliceFrames,
                                  std::int32_t blockFrames, const ControlBuffers& out,
                                  float triggerMode, float velocityCurve, SleepCountdown& sleep) {
    const bool anyMissing = !out.notePitch || !out.gate || !out.velocity || !out.velocityGain ||
                            !out.modWheel || !out.pitchBend;
    const bool noneGiven = !out.notePitch && !out.gate && !out.velocity && !out.velocityGain &&
                           !out.modWheel && !out.pitchBend;
    if (!ready() || sliceFrames <= 0 || (anyMissing && !noneGiven))
        return;
    const bool write = !anyMissing;
    if (sliceStart < 0)
        sliceStart = 0;
    if (sliceStart == 0 && blockOpen_)
        markWaitingOverdue();
    const std::int64_t sliceEnd = static_cast<std::int64_t>(sliceStart) + sliceFrames;
    const std::int64_t blockEnd = blockFrames > sliceEnd ? blockFrames : sliceEnd;
    const std::int64_t lastFrame = blockEnd - 1;

    std::int32_t k = 0;
    while (k < sliceFrames) {
        const std::int64_t frame = sliceStart + static_cast<std::int64_t>(k);

        // While nothing is due and the gate holds still, every frame repeats the one before:
        // fill them in one go, up to the next frame that takes an entry. A frame that takes an
        // entry (due now, or overdue) goes through the frame-by-frame steps below.
        if (gateState_ == previousGate_ && gateState_ <= 1.5f) {
            const std::int64_t due = nextDueFrame(lastFrame);
            if (due > frame) {
                const std::int64_t runEnd = due < sliceEnd ? due : sliceEnd;
                const auto run = static_cast<std::int32_t>(runEnd - frame);
                if (write)
                    fillControls(out, k, run);
                if (sleep.counting)
                    advanceCountdown(sleep, run);
                k += run;
                continue;
            }
        }

        // An entry is taken at its frame; one whose frame is past (an unsorted list) at the
        // current frame, and the block's last frame takes every entry still waiting.
        const bool blockLast = frame == lastFrame;
        while (readPosition_ < queueCount_ && (blockLast || frame_[readPosition_] <= frame)) {
            applyEntry(queuedEntry(readPosition_));
            ++readPosition_;
        }
        if (readPosition_ == queueCount_ && tail_.any() && (blockLast || tail_.frame <= frame)) {
            if (tail_.hasNoteOnVelocity)
                pendingVelocity_ = tail_.noteOnVelocity;
            if (tail_.hasNote)
                applyEntry(tail_.note);
            if (tail_.hasWheel)
                applyEntry(tail_.wheel);
            if (tail_.hasBend)
                applyEntry(tail_.bend);
            tail_ = OverflowTail();
        }

        const float rise = gateState_ - previousGate_;
        if (rise > 1.5f || (rise > 0.5f && triggerMode > 0.5f)) {
            velocityState_ = pendingVelocity_;
            velocityGainState_ = velocityGainFor(pendingVelocity_, velocityCurve);
        }
        previousGate_ = gateState_;

        if (write) {
            out.notePitch[k] = pitchState_;
            out.velocity[k] = velocityState_;
            out.velocityGain[k] = velocityGainState_;
            out.modWheel[k] = wheelState_;
            out.pitchBend[k] = bendState_;
            out.gate[k] = gateState_;
        }

        if (gateState_ > 1.5f)
            gateState_ -= 1.0f; // a trigger lasts one frame
        noteSeen_ = false;
        if (sleep.counting)
            advanceCountdown(sleep, 1);
        ++k;
    }

    blockOpen_ = sliceEnd < blockEnd;
    if (!blockOpen_) {
        // The block's last frame took every entry.
        queueCount_ = 0;
        readPosition_ = 0;
    }
}

} // namespace talvo
