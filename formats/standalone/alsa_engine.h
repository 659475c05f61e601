// The plug-in through an ALSA playback device (the default one is what PipeWire and PulseAudio
// serve on a desktop, or the sound card through dmix without them), with a port of the ALSA
// sequencer for MIDI keyboards where the sequencer exists. A thread of ours renders one period
// at a time and writes it; the sequencer's events of that period reach the plug-in at its first
// frame.
#pragma once

#include "formats/standalone/audio_back_end.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace talvo::standalone {

class AlsaEngine final : public AudioBackEnd {
public:
    struct Settings {
        std::string device = "default";   // an ALSA PCM name: default, hw:1, plughw:0,0, pulse ...
        std::uint32_t periodFrames = 256; // asked for; the device may choose another
        std::uint32_t sampleRate = 48000; // likewise
        std::string clientName = "talvo"; // the sequencer client's name
    };

    // Opens and sets up the device, then the sequencer; a missing sequencer leaves the engine
    // without MIDI input (midiProblem() says why). Null when the device cannot be used.
    static std::unique_ptr<AlsaEngine> open(const Settings& settings, std::string& error);
    ~AlsaEngine() override; // stops the thread, closes the device and the sequencer
    AlsaEngine(const AlsaEngine&) = delete;
    AlsaEngine& operator=(const AlsaEngine&) = delete;

    std::string label() const override;
    double sampleRate() const override { return sampleRate_; }
    std::uint32_t periodFrames() const override { return periodFrames_; }
    std::uint32_t xruns() const override { return xruns_.load(std::memory_order_relaxed); }
    std::string describe() const override; // with the sample format and the MIDI port
    // Empty when the sequencer port exists; otherwise why there is no MIDI input.
    const std::string& midiProblem() const { return midiProblem_; }
    // "talvo:midi_in" as the sequencer numbers it ("128:0").
    std::string midiPortName() const;

    bool start(LivePlugin& live, std::string& error) override;
    void stop() override;
    // Every MIDI source the sequencer knows (keyboards, other programs) to the input; the device
    // itself needs no connecting.
    void connect(std::string& report) override;
    bool lost(std::string& reason) const override;

private:
    enum class Format { float32, int32, int16 };

    AlsaEngine() = default;
    const char* formatName() const;
    bool openDevice(const Settings& settings, std::string& error);
    void openSequencer(const std::string& clientName);
    void run(); // the audio thread
    void takeSequencerEvents();
    void convert();     // left_ and right_ into interleaved_, in the device's format
    bool writePeriod(); // false once the device is lost
    bool recover(int error);
    void loseDevice(int error);

    std::string device_;
    snd_pcm_t* pcm_ = nullptr;
    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;
    int port_ = -1;
    std::string midiProblem_;
    Format format_ = Format::float32;
    double sampleRate_ = 0.0;
    std::uint32_t periodFrames_ = 0;

    LivePlugin* live_ = nullptr;
    std::vector<float> left_, right_;        // one period, rendered
    std::vector<unsigned char> interleaved_; // one period, as the device takes it
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint32_t> xruns_{0};
    std::atomic<bool> lost_{false};
    char lostReason_[256] = {}; // written once by the audio thread, before lost_ is set
};

} // namespace talvo::standalone
