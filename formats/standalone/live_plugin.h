// The plug-in as the standalone's audio thread plays it, whichever back end runs that thread:
// the MIDI of each period at its frames, the program chosen in the window or on the console, and
// the notes of the computer keyboard. Between the threads there are only atomics and a queue of
// fixed size, so the audio thread never allocates, locks or waits here.
#pragma once

#include "formats/adapter/embedded_plugin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace talvo::standalone {

class LivePlugin {
public:
    // Messages the window may queue between two periods; a flood beyond it is dropped.
    static constexpr std::uint32_t kQueueCapacity = 256;

    explicit LivePlugin(adapter::EmbeddedPlugin& plugin);
    LivePlugin(const LivePlugin&) = delete;
    LivePlugin& operator=(const LivePlugin&) = delete;

    adapter::EmbeddedPlugin& plugin() { return plugin_; }

    // --- Any thread but the audio thread.
    // The program to select at the start of the next period. A later request replaces one not
    // yet taken.
    void requestProgram(std::int32_t program) {
        programRequest_.store(program, std::memory_order_release);
    }
    // The program as of the last period rendered (MIDI program changes included).
    std::int32_t currentProgram() const { return currentProgram_.load(std::memory_order_acquire); }
    // From one thread only (the window's): a MIDI message of 1 to 3 bytes for the start of the
    // next period. False when the queue is full.
    bool queueMidi(const std::uint8_t* bytes, std::size_t size);

    // --- The audio thread, once per period in this order.
    // Takes the requested program and the queued messages, at the period's first frame.
    void beginPeriod();
    // A message from the back end's MIDI input at a frame of the period. The plug-in leaves
    // program changes to its host: this host takes them.
    void addMidi(std::int32_t frame, const std::uint8_t* bytes, std::size_t size);
    void render(float* left, float* right, std::int32_t frames);

    // With no audio thread at all: the caller's thread takes the program request itself, and the
    // queued notes are dropped, since nothing would sound them.
    void takeRequestsWithoutAudio();

private:
    struct QueuedMidi {
        std::uint8_t bytes[3];
        std::uint8_t size;
    };

    adapter::EmbeddedPlugin& plugin_;
    std::atomic<std::int32_t> programRequest_{-1};
    std::atomic<std::int32_t> currentProgram_{0};
    // A ring of one writer (the window) and one reader (the audio thread); the counters only grow.
    QueuedMidi queue_[kQueueCapacity] = {};
    std::atomic<std::uint32_t> queued_{0};
    std::atomic<std::uint32_t> taken_{0};
};

} // namespace talvo::standalone
