// The fixed phrase the voice benches play, and the driving of one VST 2 instance through it.
#pragma once

#include "host/host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// What is played:
//   bassline  a mono bassline of 16th notes at 120 BPM over two octaves, every fourth note
//             overlapping the next (legato), velocities varying, pitch-bend swoops every
//             other bar and the modulation wheel rising and falling over 20 s
//   held      one note held from the first frame to the last
//   idle      no note at all (an asleep engine)
enum class Phrase { bassline, held, idle };

bool parsePhrase(const std::string& name, Phrase& phrase);
const char* phraseName(Phrase phrase);

// One MIDI event of the phrase, at a frame counted from its start.
struct TimedEvent {
    std::int64_t frame;
    std::uint8_t status, data1, data2;
};

// The events of `seconds` of the phrase at `sampleRate`, in time order. Ends with all notes
// released (controller 123) at the last frame.
std::vector<TimedEvent> phraseEvents(Phrase phrase, double seconds, double sampleRate);

// A plug-in file and what to set on it before playing: "PATH[:program=N][:NAME=VALUE]...",
// NAME being a parameter name as the plug-in reports it, VALUE normalised 0..1.
struct PluginChoice {
    std::string path;
    int program = -1; // -1: leave the plug-in's default program
    std::vector<std::pair<std::string, float>> settings;
    std::string label() const;
};

bool parsePluginChoice(const std::string& text, PluginChoice& choice, std::string& error);

// One loaded and started instance, ready to play.
class Voice {
public:
    // Loads (or shares) the library, creates the instance, starts it at the rate and block
    // size, selects the program and applies the settings. Null and a message on failure.
    static std::unique_ptr<Voice> create(const PluginChoice& choice, double sampleRate,
                                         std::int32_t blockSize, std::string& error);

    // Plays the whole phrase once, block by block. Returns the CPU seconds of this thread spent
    // inside processEvents and processReplacing.
    double play(const std::vector<TimedEvent>& events, std::int64_t frames);

    // Largest absolute output sample of the last play (to see that it made sound).
    float peak() const { return peak_; }
    host::Plugin& plugin() { return *plugin_; }

private:
    Voice() = default;
    std::unique_ptr<host::Library> library_;
    std::unique_ptr<host::Plugin> plugin_;
    std::int32_t blockSize_ = 0;
    std::vector<float> left_, right_;
    host::MidiEvents midi_{64};
    float peak_ = 0.0f;
};

// One block: the block's events, then processReplacing. Kept out of line so that callgrind can
// count exactly this (--toggle-collect='bench::renderBlock*').
void renderBlock(host::Plugin& plugin, vst2::VstEvents* events, float** outputs,
                 std::int32_t frames);

// CPU time of the calling thread, in seconds.
double threadCpuSeconds();
// Wall-clock time, in seconds.
double wallSeconds();

double median(std::vector<double> values);

} // namespace bench
