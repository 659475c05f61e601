// The built talvo.clap (TALVO_CLAP_PATH), loaded once per test program through host/, and a
// phrase of notes, MIDI and parameter changes rendered through it and, as the same calls a
// VST 2 host makes, through the plug-in file (TALVO_PLUGIN_PATH).
#pragma once

#include "host/clap_host.h"
#include "params/param_id.h"
#include "tests/support/plugin_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace clap_test {

constexpr const char* kPluginId = "com.quillfen.talvo";
constexpr double kRate = 44100.0;
constexpr std::uint32_t kMaxBlock = 1024;

inline host::ClapLibrary& clapLibrary() {
    static std::unique_ptr<host::ClapLibrary> library = [] {
        std::string error;
        auto loaded = host::ClapLibrary::open(TALVO_CLAP_PATH, error);
        if (!loaded)
            ADD_FAILURE() << error;
        return loaded;
    }();
    if (!library)
        throw std::runtime_error("talvo.clap not loaded");
    return *library;
}

// An initialised instance; a file that makes none fails the test here (by throwing).
inline std::unique_ptr<host::ClapInstance> makeInstance(const host::ClapHostConfig& config = {}) {
    std::string error;
    auto instance = host::ClapInstance::create(clapLibrary(), kPluginId, error, config);
    if (!instance)
        throw std::runtime_error(error);
    return instance;
}

// An instance activated and processing, as a host runs it.
inline std::unique_ptr<host::ClapInstance>
runningInstance(const host::ClapHostConfig& config = {}) {
    auto instance = makeInstance(config);
    if (!instance->activate(kRate, 1, kMaxBlock) || !instance->startProcessing())
        throw std::runtime_error("the instance does not start");
    return instance;
}

// One event of a phrase, at a frame counted from the phrase's start. Each carries what a CLAP
// host sends and what a VST 2 host sends for the same thing.
struct PhraseEvent {
    enum Kind { note, midi, parameter, program } kind;
    std::int64_t frame;
    clap::EventNote clapNote; // note
    std::uint8_t bytes[3];    // note and midi: the MIDI message
    clap::Id id;              // parameter
    double hostValue;         // parameter: the CLAP value
    float normalised;         // parameter: the VST 2 value
};

inline PhraseEvent noteOn(std::int64_t frame, int key, int velocity, int channel = 0) {
    PhraseEvent e{PhraseEvent::note, frame, {}, {}, 0, 0.0, 0.0f};
    e.clapNote = host::noteEvent(clap::kEventNoteOn, 0, std::int16_t(key), velocity / 127.0,
                                 std::int16_t(channel));
    e.bytes[0] = std::uint8_t(0x90 | channel);
    e.bytes[1] = std::uint8_t(key);
    e.bytes[2] = std::uint8_t(velocity);
    return e;
}

inline PhraseEvent noteOff(std::int64_t frame, int key, int channel = 0) {
    PhraseEvent e{PhraseEvent::note, frame, {}, {}, 0, 0.0, 0.0f};
    e.clapNote =
        host::noteEvent(clap::kEventNoteOff, 0, std::int16_t(key), 0.0, std::int16_t(channel));
    e.bytes[0] = std::uint8_t(key < 0 ? 0xB0 | channel : 0x80 | channel);
    e.bytes[1] = std::uint8_t(key < 0 ? 123 : key); // any key: all notes off
    e.bytes[2] = 0;
    return e;
}

inline PhraseEvent midi(std::int64_t frame, int status, int data1, int data2) {
    PhraseEvent e{PhraseEvent::midi, frame, {}, {}, 0, 0.0, 0.0f};
    e.bytes[0] = std::uint8_t(status);
    e.bytes[1] = std::uint8_t(data1);
    e.bytes[2] = std::uint8_t(data2);
    return e;
}

inline PhraseEvent parameter(std::int64_t frame, clap::Id id, double hostValue, float normalised) {
    return PhraseEvent{PhraseEvent::parameter, frame, {}, {}, id, hostValue, normalised};
}

// A MIDI program change (CLAP), the program chosen at that frame (VST 2).
inline PhraseEvent programChange(std::int64_t frame, int program) {
    PhraseEvent e{PhraseEvent::program, frame, {}, {}, clap::Id(program), 0.0, 0.0f};
    e.bytes[0] = 0xC0;
    e.bytes[1] = std::uint8_t(program);
    return e;
}

struct Phrase {
    std::vector<std::uint32_t> blocks; // frames of each process call
    std::vector<PhraseEvent> events;   // in frame order
};

// Notes through both note dialects, legato, bend, wheel, all-notes-off, and parameter changes
// (continuous, a switch, a choice) inside blocks of odd and even sizes.
inline Phrase fixedPhrase() {
    Phrase phrase;
    phrase.blocks = {512, 512, 300, 1, 211, 1024, 777};
    for (int i = 0; i < 60; ++i)
        phrase.blocks.push_back(i % 7 == 3 ? 333 : 512);
    phrase.events = {
        noteOn(17, 48, 100),
        parameter(600, talvo::kCutoffFrequency, 0.7, 0.7f),
        parameter(700, talvo::kQ, 0.4, 0.4f),
        midi(1200, 0x90, 55, 64), // legato over the held note
        midi(2000, 0xE0, 0x00, 0x60),
        noteOff(2500, 48),
        parameter(3000, talvo::kOsc2OnOff, 1.0, 1.0f),    // Osc 2 on
        parameter(3000, talvo::kLfo1Waveform, 2.0, 0.5f), // Lfo 1 Waveform: the third choice
        midi(3500, 0xB0, 1, 100),
        parameter(3512, talvo::kOsc1LfoMod, 0.8, 0.8f),
        parameter(5000, talvo::kVolume, 0.5, 0.5f),
        midi(9000, 0x80, 55, 0),
        noteOn(9001, 60, 127, 3),
        midi(12000, 0xE0, 0x00, 0x40),
        midi(15000, 0xB0, 123, 0),
        noteOn(15500, 67, 30),
        parameter(15500, talvo::kAttack, 0.2, 0.2f),
        noteOff(20000, -1),
        noteOn(24000, 36, 90),
        noteOff(27000, 36),
    };
    return phrase;
}

struct Render {
    std::vector<float> left, right;
};

inline void addClapEvent(host::ClapEvents& events, const PhraseEvent& e, std::uint32_t time) {
    switch (e.kind) {
    case PhraseEvent::note: {
        clap::EventNote note = e.clapNote;
        note.header.time = time;
        events.add(note);
        break;
    }
    case PhraseEvent::midi:
    case PhraseEvent::program:
        events.add(host::midiEvent(time, e.bytes[0], e.bytes[1], e.bytes[2]));
        break;
    case PhraseEvent::parameter:
        events.add(host::paramEvent(time, e.id, e.hostValue));
        break;
    }
}

inline Render renderClap(host::ClapInstance& instance, const Phrase& phrase) {
    Render render;
    host::ClapEvents events;
    host::ClapOutputEvents out;
    std::int64_t start = 0;
    for (std::uint32_t frames : phrase.blocks) {
        events.clear();
        for (const PhraseEvent& e : phrase.events)
            if (e.frame >= start && e.frame < start + frames)
                addClapEvent(events, e, std::uint32_t(e.frame - start));
        std::vector<float> left(frames, 9.0f), right(frames, 9.0f);
        EXPECT_NE(instance.process(left.data(), right.data(), frames, events, out),
                  clap::kProcessError);
        render.left.insert(render.left.end(), left.begin(), left.end());
        render.right.insert(render.right.end(), right.begin(), right.end());
        start += frames;
    }
    return render;
}

// The VST 2 calls for the same phrase: each block is cut where a parameter or the program
// changes (the change made before the piece from its frame on) and into pieces of at most
// `maxPiece` frames, the MIDI of each piece at its frames within it.
inline Render renderVst2(host::Plugin& plugin, const Phrase& phrase,
                         std::int64_t maxPiece = kMaxBlock) {
    Render render;
    std::int64_t start = 0;
    for (std::uint32_t frames : phrase.blocks) {
        const std::int64_t end = start + frames;
        std::int64_t piece = start;
        while (piece < end) {
            std::int64_t pieceEnd = std::min(end, piece + maxPiece);
            for (const PhraseEvent& e : phrase.events)
                if (e.kind >= PhraseEvent::parameter && e.frame > piece && e.frame < pieceEnd)
                    pieceEnd = e.frame;
            host::MidiEvents midiEvents;
            for (const PhraseEvent& e : phrase.events) {
                const bool here = e.frame >= piece && e.frame < pieceEnd;
                if (here && e.kind == PhraseEvent::parameter)
                    plugin.setParameter(std::int32_t(e.id), e.normalised);
                else if (here && e.kind == PhraseEvent::program)
                    plugin.dispatch(vst2::effSetProgram, 0, vst2::VstIntPtr(e.id));
                else if (here)
                    midiEvents.add(std::int32_t(e.frame - piece), e.bytes[0], e.bytes[1],
                                   e.bytes[2]);
            }
            if (midiEvents.size() > 0)
                plugin.processEvents(midiEvents.get());
            const auto n = std::int32_t(pieceEnd - piece);
            std::vector<float> left(static_cast<std::size_t>(n)),
                right(static_cast<std::size_t>(n));
            float* outputs[2] = {left.data(), right.data()};
            plugin.processReplacing(nullptr, outputs, n);
            render.left.insert(render.left.end(), left.begin(), left.end());
            render.right.insert(render.right.end(), right.begin(), right.end());
            piece = pieceEnd;
        }
        start = end;
    }
    return render;
}

inline Render renderVst2(const Phrase& phrase, std::uint32_t maxBlock = kMaxBlock) {
    auto plugin = test_support::makePlugin();
    plugin->start(float(kRate), std::int32_t(maxBlock));
    return renderVst2(*plugin, phrase, maxBlock);
}

// Sample for sample; the first difference is reported.
inline ::testing::AssertionResult sameRender(const Render& a, const Render& b) {
    if (a.left.size() != b.left.size() || a.right.size() != b.right.size())
        return ::testing::AssertionFailure() << "lengths differ";
    for (std::size_t k = 0; k < a.left.size(); ++k)
        if (a.left[k] != b.left[k] || a.right[k] != b.right[k])
            return ::testing::AssertionFailure()
                   << "frame " << k << ": " << a.left[k] << " " << a.right[k] << " vs " << b.left[k]
                   << " " << b.right[k];
    return ::testing::AssertionSuccess();
}

inline float peak(const Render& render) {
    float level = 0.0f;
    for (float s : render.left)
        level = std::max(level, std::abs(s));
    return level;
}

} // namespace clap_test
