// The MIDI intake on its own, as the render pass drives it: events given as a host lays out its
// event lists, blocks rendered in slices into the six control buffers.
#pragma once

#include "shell/midi_intake.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {

struct Ev {
    std::int32_t frame;
    int status;
    int data1;
    int data2;
};

inline Ev on(std::int32_t frame, int note, int velocity = 100) {
    return {frame, 0x90, note, velocity};
}
inline Ev off(std::int32_t frame, int note) {
    return {frame, 0x80, note, 0};
}
inline Ev cc(std::int32_t frame, int number, int value) {
    return {frame, 0xB0, number, value};
}
inline Ev bend(std::int32_t frame, int lsb, int msb) {
    return {frame, 0xE0, lsb, msb};
}

// A VstEvents list as a host lays it out: a count, then that many pointers to events.
class EventList {
public:
    explicit EventList(const std::vector<Ev>& events) : midi_(events.size()) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            vst2::VstMidiEvent& m = midi_[i];
            std::memset(&m, 0, sizeof m);
            m.type = vst2::kVstMidiType;
            m.byteSize = sizeof(vst2::VstMidiEvent);
            m.deltaFrames = events[i].frame;
            m.midiData[0] = static_cast<char>(events[i].status);
            m.midiData[1] = static_cast<char>(events[i].data1);
            m.midiData[2] = static_cast<char>(events[i].data2);
        }
        const std::size_t bytes =
            offsetof(vst2::VstEvents, events) + (events.size() + 2) * sizeof(vst2::VstEvent*);
        storage_.resize(bytes / sizeof(std::max_align_t) + 1);
        list()->numEvents = static_cast<vst2::VstInt32>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            list()->events[i] = reinterpret_cast<vst2::VstEvent*>(&midi_[i]);
    }
    vst2::VstEvents* list() { return reinterpret_cast<vst2::VstEvents*>(storage_.data()); }
    vst2::VstMidiEvent& event(std::size_t i) { return midi_[i]; }

private:
    std::vector<vst2::VstMidiEvent> midi_;
    std::vector<std::max_align_t> storage_;
};

// One block of the six control buffers, and the sleep countdown after it.
struct Signals {
    std::vector<float> pitch, gate, velocity, gain, wheel, bend;
    std::int32_t counter = 0;
    bool counting = false;
};

// One intake with its sleep countdown.
struct IntakeRig {
    talvo::MidiIntake intake;
    talvo::SleepCountdown sleep;
    const talvo::TuningTable* tuning = &talvo::kEqualTemperament;

    void send(const std::vector<Ev>& events) {
        EventList list(events);
        intake.processEvents(list.list(), sleep, *tuning);
    }

    // Renders one host block, cut into slices of the given lengths; the rest of the block, or a
    // slice of no frames or past the block's end, is rendered as one slice. Frames the intake
    // leaves alone read -99.
    Signals block(int frames, const std::vector<int>& slices, float triggerMode,
                  float velocityCurve) {
        return block(frames, slices, triggerMode, velocityCurve,
                     [](int, int, talvo::ControlBuffers&) {});
    }

    // The same, with `beforeSlice(start, length, buffers)` called ahead of each slice: it may
    // change the buffers the slice is given (as a render pass that skips a slice gives none).
    template <class BeforeSlice>
    Signals block(int frames, const std::vector<int>& slices, float triggerMode,
                  float velocityCurve, BeforeSlice&& beforeSlice) {
        Signals s;
        for (auto* v : {&s.pitch, &s.gate, &s.velocity, &s.gain, &s.wheel, &s.bend})
            v->assign(static_cast<std::size_t>(frames), -99.0f);
        int start = 0;
        std::size_t next = 0;
        while (start < frames) {
            int length = next < slices.size() ? slices[next++] : frames - start;
            if (length <= 0 || length > frames - start)
                length = frames - start;
            talvo::ControlBuffers out{s.pitch.data() + start,    s.gate.data() + start,
                                      s.velocity.data() + start, s.gain.data() + start,
                                      s.wheel.data() + start,    s.bend.data() + start};
            beforeSlice(start, length, out);
            intake.distributeEvents(start, length, frames, out, triggerMode, velocityCurve, sleep);
            start += length;
        }
        s.counter = sleep.counter;
        s.counting = sleep.counting;
        return s;
    }
};

} // namespace test_support
