// Renders one fixed phrase through a plug-in file and writes it as raw 32-bit float stereo,
// interleaved, little-endian. Built for Linux and for Windows from this one source, so that the
// same phrase through talvo.so, both talvo.dll builds and every talvo.clap and talvo.vst3 can
// be compared sample by sample.
//
//     render_phrase [--clap | --vst3] <plug-in file> <output file>
//
// With --clap the file is a CLAP plug-in, given the same MIDI as CLAP events; its programs are
// chosen as the factory presets it lists. With --vst3 it is the binary of a VST 3 bundle, given
// notes as note events, bend and wheel as the parameters its MIDI mapping names, and programs
// through its program list's parameter.
#include "host/clap_host.h"
#include "host/host.h"
#include "host/vst3_host.h"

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

struct Message {
    int offset; // frame within the block
    std::uint8_t status, data1, data2;
};

// A phrase for each program: a run of notes with overlaps (legato, the note stack), a bend, the
// wheel and a release to silence. The messages of block b, in order.
constexpr int kBlocks = 110;
std::vector<Message> blockMessages(int b) {
    const Note notes[] = {
        {0, 17, 9000, 48, 100},  {16, 300, 6000, 55, 64},  {26, 0, 12000, 60, 127},
        {40, 511, 4000, 67, 30}, {52, 128, 20000, 36, 90},
    };
    std::vector<Message> messages;
    for (const Note& n : notes) {
        const long start = long(n.block) * kBlock + n.offset;
        const long end = start + n.length;
        if (start / kBlock == b)
            messages.push_back(
                {int(start % kBlock), 0x90, std::uint8_t(n.key), std::uint8_t(n.velocity)});
        if (end / kBlock == b)
            messages.push_back({int(end % kBlock), 0x80, std::uint8_t(n.key), 0});
    }
    if (b == 30)
        messages.push_back({5, 0xe0, 0x00, 0x60}); // bend up
    if (b == 45)
        messages.push_back({100, 0xe0, 0x00, 0x40}); // bend back to the centre
    if (b == 35)
        messages.push_back({0, 0xb0, 1, 100}); // modulation wheel
    if (b == 70)
        messages.push_back({0, 0xb0, 1, 0});
    return messages;
}

// Programs that between them use every oscillator shape, both filter types, noise, the LFOs and
// portamento.
constexpr int kPrograms[] = {0, 7, 13, 21, 30, 44, 52, 63};

void append(const std::vector<float>& left, const std::vector<float>& right,
            std::vector<float>& out) {
    for (std::size_t k = 0; k < left.size(); ++k) {
        out.push_back(left[k]);
        out.push_back(right[k]);
    }
}

bool renderVst2(const char* path, std::vector<float>& out, std::string& error) {
    auto library = host::Library::open(path, error);
    if (!library)
        return false;
    auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
    if (!plugin)
        return false;
    plugin->start(kSampleRate, kBlock);
    host::MidiEvents events;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (int program : kPrograms) {
        plugin->dispatch(vst2::effSetProgram, 0, program);
        for (int b = 0; b < kBlocks; ++b) {
            events.clear();
            for (const Message& m : blockMessages(b))
                events.add(m.offset, m.status, m.data1, m.data2);
            plugin->processEvents(events.get());
            plugin->processReplacing(nullptr, outputs, kBlock);
            append(left, right, out);
        }
    }
    plugin->close();
    return true;
}

bool renderClap(const char* path, std::vector<float>& out, std::string& error) {
    auto library = host::ClapLibrary::open(path, error);
    if (!library)
        return false;
    auto instance = host::ClapInstance::create(*library, "com.quillfen.talvo", error);
    if (!instance)
        return false;
    const auto* presets = instance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    if (!presets || !instance->activate(kSampleRate, 1, kBlock) || !instance->startProcessing()) {
        error = std::string(path) + ": the plug-in does not start";
        return false;
    }
    host::ClapEvents events;
    host::ClapOutputEvents sent;
    std::vector<float> left(kBlock), right(kBlock);
    for (int program : kPrograms) {
        const std::string key = std::to_string(program);
        if (!presets->from_location(instance->plugin(), clap::kPresetLocationPlugin, nullptr,
                                    key.c_str())) {
            error = std::string(path) + ": no factory preset " + key;
            return false;
        }
        for (int b = 0; b < kBlocks; ++b) {
            events.clear();
            for (const Message& m : blockMessages(b))
                events.add(host::midiEvent(std::uint32_t(m.offset), m.status, m.data1, m.data2));
            instance->process(left.data(), right.data(), kBlock, events, sent);
            append(left, right, out);
        }
    }
    return true;
}

bool renderVst3(const char* path, std::vector<float>& out, std::string& error) {
    auto library = host::Vst3Library::open(path, error);
    if (!library)
        return false;
    auto instance = host::Vst3Instance::create(*library, error);
    if (!instance)
        return false;
    vst3::ParamID bend = 0, wheel = 0, program = 0;
    vst3::IMidiMapping* mapping = instance->midiMapping();
    for (vst3::int32 i = 0; i < instance->controller()->getParameterCount(); ++i) {
        vst3::ParameterInfo info{};
        if (instance->controller()->getParameterInfo(i, info) == vst3::kResultOk &&
            (info.flags & vst3::ParameterInfo::kIsProgramChange))
            program = info.id;
    }
    if (!mapping ||
        mapping->getMidiControllerAssignment(0, 0, vst3::kPitchBend, bend) != vst3::kResultOk ||
        mapping->getMidiControllerAssignment(0, 0, vst3::kCtrlModWheel, wheel) != vst3::kResultOk ||
        program == 0 || !instance->start(kSampleRate, kBlock)) {
        error = std::string(path) + ": the plug-in does not start";
        return false;
    }
    host::ParamChanges changes;
    host::EventList events;
    std::vector<float> left(kBlock), right(kBlock);
    for (int p : kPrograms) {
        for (int b = 0; b < kBlocks; ++b) {
            changes.clear();
            events.clear();
            if (b == 0)
                changes.add(program, 0, p / 63.0);
            for (const Message& m : blockMessages(b)) {
                if (m.status == 0x90)
                    events.noteOn(m.offset, m.data1, m.data2 / 127.0f);
                else if (m.status == 0x80)
                    events.noteOff(m.offset, m.data1);
                else if (m.status == 0xe0)
                    changes.add(bend, m.offset, ((m.data2 << 7) | m.data1) / 16383.0);
                else
                    changes.add(wheel, m.offset, m.data2 / 127.0);
            }
            instance->process(left.data(), right.data(), kBlock, &changes, &events);
            append(left, right, out);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool clapFile = argc == 4 && std::strcmp(argv[1], "--clap") == 0;
    const bool vst3File = argc == 4 && std::strcmp(argv[1], "--vst3") == 0;
    if (argc != 3 && !clapFile && !vst3File) {
        std::fprintf(stderr,
                     "usage: render_phrase [--clap | --vst3] <plug-in file> <output file>\n");
        return 2;
    }
    const char* input = argv[argc - 2];
    const char* output = argv[argc - 1];
    std::vector<float> samples;
    std::string error;
    const bool rendered = clapFile   ? renderClap(input, samples, error)
                          : vst3File ? renderVst3(input, samples, error)
                                     : renderVst2(input, samples, error);
    if (!rendered) {
        std::fprintf(stderr, "render_phrase: %s\n", error.c_str());
        return 1;
    }

    std::FILE* file = std::fopen(output, "wb");
    if (!file) {
        std::fprintf(stderr, "render_phrase: cannot write %s\n", output);
        return 1;
    }
    // Little-endian on every platform these builds run on.
    const std::size_t written = std::fwrite(samples.data(), sizeof(float), samples.size(), file);
    const bool closed = std::fclose(file) == 0;
    if (written != samples.size() || !closed) {
        std::fprintf(stderr, "render_phrase: cannot write %s\n", output);
        return 1;
    }
    double peak = 0.0;
    for (float s : samples)
        peak = std::fmax(peak, std::fabs(double(s)));
    std::printf("render_phrase: %zu frames, peak %.6f, written to %s\n", samples.size() / 2, peak,
                output);
    return 0;
}
