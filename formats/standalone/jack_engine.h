// The plug-in object as a JACK client: one MIDI input, two audio outputs. The JACK process
// callback feeds the MIDI of each period to the plug-in at its frames and renders the period;
// everything else (counters, the server's health) crosses between the process thread and the
// program's own thread through atomics.
#pragma once

#include "formats/standalone/audio_back_end.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace talvo::standalone {

class JackEngine final : public AudioBackEnd {
public:
    enum class OpenFailure { none, noServer, other };

    // Opens a client of the running server (never starting one). Null on failure, with `failure`
    // and a message saying why.
    static std::unique_ptr<JackEngine> open(const char* clientName, OpenFailure& failure,
                                            std::string& error);
    ~JackEngine() override; // deactivates and closes the client
    JackEngine(const JackEngine&) = delete;
    JackEngine& operator=(const JackEngine&) = delete;

    std::string clientName() const;
    std::string label() const override { return "JACK " + clientName(); }
    double sampleRate() const override { return sampleRate_; }
    std::uint32_t periodFrames() const override {
        return bufferFrames_.load(std::memory_order_relaxed);
    }
    std::uint32_t xruns() const override { return xruns_.load(std::memory_order_relaxed); }
    std::string describe() const override;

    bool start(LivePlugin& live, std::string& error) override;
    void stop() override;

    // The outputs to the system's playback ports, every physical MIDI source to the input.
    void connect(std::string& report) override;

    // True once the server has shut the client down; `reason` says what the server said.
    bool lost(std::string& reason) const override;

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
    LivePlugin* live_ = nullptr;
    bool running_ = false;
    double sampleRate_ = 0.0;

    std::atomic<std::uint32_t> bufferFrames_{0};
    std::atomic<std::uint32_t> xruns_{0};
    std::atomic<bool> gone_{false};
    char goneReason_[256] = {}; // written once by the shutdown callback, before gone_ is set
};

} // namespace talvo::standalone
