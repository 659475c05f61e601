// The plug-in object as a JACK client: one MIDI input, two audio outputs. The JACK process
// callback feeds the MIDI of each period to the plug-in at its frames and renders the period;
// everything else (program choice, counters, the server's health) crosses between the process
// thread and the program's own thread through atomics.
#pragma once

#include "formats/adapter/embedded_plugin.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace talvo::standalone {

class JackEngine {
public:
    enum class OpenFailure { none, noServer, other };

    // Opens a client of the running server (never starting one). Null on failure, with `failure`
    // and a message saying why.
    static std::unique_ptr<JackEngine> open(const char* clientName, OpenFailure& failure,
                                            std::string& error);
    ~JackEngine(); // deactivates and closes the client
    JackEngine(const JackEngine&) = delete;
    JackEngine& operator=(const JackEngine&) = delete;

    std::string clientName() const;
    double sampleRate() const { return sampleRate_; }
    std::uint32_t bufferFrames() const { return bufferFrames_.load(std::memory_order_relaxed); }

    // Starts the process callback with the plug-in, which must stay alive and active until stop().
    bool start(adapter::EmbeddedPlugin& plugin, std::string& error);
    // Stops the callback: afterwards the plug-in belongs to the caller's thread alone.
    void stop();

    // Connects the outputs to the system's playback ports and every physical MIDI source to the
    // input; `report` lists what was connected, or what was missing.
    void connectPhysicalPorts(std::string& report);

    // From any thread: the program to select at the start of the next period. A later request
    // replaces one not yet taken.
    void requestProgram(std::int32_t program) {
        programRequest_.store(program, std::memory_order_release);
    }
    // The program as of the last period rendered (MIDI program changes included).
    std::int32_t currentProgram() const { return currentProgram_.load(std::memory_order_acquire); }
    std::uint32_t xruns() const { return xruns_.load(std::memory_order_relaxed); }

    // True once the server has shut the client down; `reason` says what the server said.
    bool serverGone(std::string& reason) const;

private:
    JackEngine() = default;
    static int processCallback(jack_nframes_t frames, void* self);
    static int bufferSizeCallback(jack_nframes_t frames, void* self);
    static int xrunCallback(void* self);
    static void shutdownCallback(jack_status_t code, const char* reason, void* self);
    void process(jack_nframes_t frames);

    jack_client_t* client_ = nullptr;
    jack_port_t* midiIn_ = nullptr;
    jack_port_t* outLeft_ = nullptr;
    jack_port_t* outRight_ = nullptr;
    adapter::EmbeddedPlugin* plugin_ = nullptr;
    bool running_ = false;
    double sampleRate_ = 0.0;

    std::atomic<std::uint32_t> bufferFrames_{0};
    std::atomic<std::int32_t> programRequest_{-1};
    std::atomic<std::int32_t> currentProgram_{0};
    std::atomic<std::uint32_t> xruns_{0};
    std::atomic<bool> gone_{false};
    char goneReason_[256] = {}; // written once by the shutdown callback, before gone_ is set
};

} // namespace talvo::standalone
