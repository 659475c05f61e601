// Renders one fixed phrase through a plug-in file and writes it as raw 32-bit float stereo,
// interleaved, little-endian. Built for Linux and for Windows from this one source, so that the
// same phrase through talvo.so and through both talvo.dll builds can be compared sample by
// sample.
//
//     render_phrase <plug-in file> <output file>
#include "host/host.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kSampleRate = 44100.0f;
constexpr int kBlock = 512;

struct Note {
    int block;  // block in which it starts
    int offset; // frame within that block
    int length; // frames
    int key;
    int velocity;
};

// A phrase for each program: a run of notes with overlaps (legato, the note stack), a bend, the
// wheel and a release to silence.
void renderProgram(host::Plugin& plugin, int program, std::vector<float>& out) {
    plugin.dispatch(vst2::effSetProgram, 0, program);
    const Note notes[] = {
        {0, 17, 9000, 48, 100},  {16, 300, 6000, 55, 64},  {26, 0, 12000, 60, 127},
        {40, 511, 4000, 67, 30}, {52, 128, 20000, 36, 90},
    };
    const int blocks = 110;
    host::MidiEvents events;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (int b = 0; b < blocks; ++b) {
        events.clear();
        for (const Note& n : notes) {
            const long start = long(n.block) * kBlock + n.offset;
            const long end = start + n.length;
            if (start / kBlock == b)
                events.add(int(start % kBlock), 0x90, std::uint8_t(n.key),
                           std::uint8_t(n.velocity));
            if (end / kBlock == b)
                events.add(int(end % kBlock), 0x80, std::uint8_t(n.key), 0);
        }
        if (b == 30)
            events.add(5, 0xe0, 0x00, 0x60); // bend up
        if (b == 45)
            events.add(100, 0xe0, 0x00, 0x40); // bend back to the centre
        if (b == 35)
            events.add(0, 0xb0, 1, 100); // modulation wheel
        if (b == 70)
            events.add(0, 0xb0, 1, 0);
        plugin.processEvents(events.get());
        plugin.processReplacing(nullptr, outputs, kBlock);
        for (int k = 0; k < kBlock; ++k) {
            out.push_back(left[std::size_t(k)]);
            out.push_back(right[std::size_t(k)]);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_phrase <plug-in file> <output file>\n");
        return 2;
    }
    std::string error;
    auto library = host::Library::open(argv[1], error);
    if (!library) {
        std::fprintf(stderr, "render_phrase: %s\n", error.c_str());
        return 1;
    }
    auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
    if (!plugin) {
        std::fprintf(stderr, "render_phrase: %s\n", error.c_str());
        return 1;
    }
    plugin->start(kSampleRate, kBlock);
    std::vector<float> samples;
    // Programs that between them use every oscillator shape, both filter types, noise, the
    // LFOs and portamento.
    for (int program : {0, 7, 13, 21, 30, 44, 52, 63})
        renderProgram(*plugin, program, samples);
    plugin->close();

    std::FILE* file = std::fopen(argv[2], "wb");
    if (!file) {
        std::fprintf(stderr, "render_phrase: cannot write %s\n", argv[2]);
        return 1;
    }
    // Little-endian on every platform these builds run on.
    const std::size_t written = std::fwrite(samples.data(), sizeof(float), samples.size(), file);
    const bool closed = std::fclose(file) == 0;
    if (written != samples.size() || !closed) {
        std::fprintf(stderr, "render_phrase: cannot write %s\n", argv[2]);
        return 1;
    }
    double peak = 0.0;
    for (float s : samples)
        peak = std::fmax(peak, std::fabs(double(s)));
    std::printf("render_phrase: %zu frames, peak %.6f, written to %s\n", samples.size() / 2, peak,
                argv[2]);
    return 0;
}
