#include "shell/midi_intake.h"

namespace talvo {

MidiIntake::MidiIntake() = default;
MidiIntake::~MidiIntake() = default;
bool MidiIntake::ready() const { return true; }
void MidiIntake::processEvents(const vst2::VstEvents*, SleepCountdown&) {}
void MidiIntake::distributeEvents(std::int32_t, std::int32_t frames, std::int32_t,
                                  const ControlBuffers& out, float, float, SleepCountdown&) {
    for (std::int32_t k = 0; k < frames; ++k) {
        out.notePitch[k] = 5200.0f;
        out.gate[k] = out.velocity[k] = out.velocityGain[k] = out.modWheel[k] = out.pitchBend[k] = 0.0f;
    }
}

} // namespace talvo
