// Cost of the MIDI intake per host block: queueing a block's events and filling the six
// control buffers.
#include "shell/midi_intake.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using talvo::ControlBuffers;
using talvo::MidiIntake;
using talvo::SleepCountdown;

constexpr int kFrames = 512;

// A block's worth of notes, wheel and bend, spread over the block.
struct Block {
    // Builds the event list in the variable-length form a VST 2 host passes: a header followed by
    // one pointer per event. The midi vector gets its full size before any address is taken, so
    // the pointers stored in the list stay valid. Both list and its entries point into this
    // object's own vectors, so a copied Block would still refer to the original.
    explicit Block(int count) : midi(static_cast<std::size_t>(count)) {
        storage.resize(sizeof(vst2::VstEvents) + midi.size() * sizeof(vst2::VstEvent*));
        list = reinterpret_cast<vst2::VstEvents*>(storage.data());
        list->numEvents = count;
        for (int i = 0; i < count; ++i) {
            vst2::VstMidiEvent& m = midi[static_cast<std::size_t>(i)];
            std::memset(&m, 0, sizeof m);
            m.type = vst2::kVstMidiType;
            m.byteSize = sizeof m;
            // Offsets never fall and stay below kFrames. With 8 events they are 0, 56, 113 and so
            // on up to 398; with 600 the last is 510 and some events share a frame.
            m.deltaFrames = i * kFrames / (count + 1);
            const int kind = i % 4;
            m.midiData[0] = static_cast<char>(kind == 0   ? 0x90
                                              : kind == 1 ? 0x80
                                              : kind == 2 ? 0xB0
                                                          : 0xE0);
            m.midiData[1] = static_cast<char>(kind == 2 ? 1 : 40 + i % 40);
            // A note-on must not get velocity 0, which MIDI reads as a note-off, hence the 1
            // added.
            m.midiData[2] = static_cast<char>(kind == 1 ? 0 : 1 + i % 120);
            list->events[i] = reinterpret_cast<vst2::VstEvent*>(&m);
        }
    }
    std::vector<vst2::VstMidiEvent> midi;
    std::vector<unsigned char> storage;
    vst2::VstEvents* list = nullptr;
};

struct Buffers {
    // Must stay declared before out, whose initialisers take addresses inside this vector.
    std::vector<float> data = std::vector<float>(6 * kFrames);
    ControlBuffers out{data.data(),
                       data.data() + kFrames,
                       data.data() + 2 * kFrames,
                       data.data() + 3 * kFrames,
                       data.data() + 4 * kFrames,
                       data.data() + 5 * kFrames};
};

void BM_Block(benchmark::State& state) {
    MidiIntake intake;
    SleepCountdown sleep;
    Buffers buffers;
    Block block(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        intake.processEvents(block.list, sleep);
        intake.distributeEvents(0, kFrames, kFrames, buffers.out, 1.0f, 1.0f, sleep);
        benchmark::DoNotOptimize(buffers.data.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
// Count 0 times the buffer filling with an empty list; 600 puts more events than frames into one
// block.
BENCHMARK(BM_Block)->Arg(0)->Arg(8)->Arg(64)->Arg(600);

} // namespace
