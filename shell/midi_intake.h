// MIDI intake: the note stack, the event queue filled by processEvents, and the per-frame
// distribution into the six control buffers. Placeholder interface; behaviour still to be written.
#pragma once

#include "platform/vst2/aeffect.h"

#include <cstdint>

namespace talvo {

// The engine's sleep countdown. The intake starts and stops it; the render pass compares it.
struct SleepCountdown {
    std::int32_t counter = 0;   // frames since the last note was released
    std::int32_t threshold = 0; // frames after which a released voice counts as silent
    bool counting = false;
};

// Where the distribution writes: frames 0 .. count-1 of each.
struct ControlBuffers {
    float* notePitch = nullptr;
    float* gate = nullptr;
    float* velocity = nullptr;
    float* velocityGain = nullptr;
    float* modWheel = nullptr;
    float* pitchBend = nullptr;
};

class MidiIntake {
public:
    MidiIntake();  // allocates the velocity table through the engine allocator
    ~MidiIntake();
    MidiIntake(const MidiIntake&) = delete;
    MidiIntake& operator=(const MidiIntake&) = delete;

    bool ready() const; // false when the velocity table could not be allocated

    // Queues the block's events; changes the note stack and the sleep countdown at once.
    void processEvents(const vst2::VstEvents* events, SleepCountdown& sleep);

    // Takes the queued entries at their frames and fills the control buffers for the frames
    // sliceStart .. sliceStart+sliceFrames-1 of a host block of blockFrames frames (the render
    // pass may cut a long host block into slices); out[0] is frame sliceStart. triggerMode and
    // velocityCurve are the current values of those two parameters.
    void distributeEvents(std::int32_t sliceStart, std::int32_t sliceFrames,
                          std::int32_t blockFrames, const ControlBuffers& out, float triggerMode,
                          float velocityCurve, SleepCountdown& sleep);
};

} // namespace talvo
