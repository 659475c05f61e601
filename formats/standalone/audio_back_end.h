// What the standalone needs of the sound system it plays through: a JACK client, or an ALSA
// device with the ALSA sequencer's MIDI. Each runs its own audio thread over a LivePlugin.
#pragma once

#include "formats/standalone/live_plugin.h"

#include <cstdint>
#include <string>

namespace talvo::standalone {

class AudioBackEnd {
public:
    virtual ~AudioBackEnd() = default;

    // What the strip shows before the rate and period: "JACK talvo", "ALSA default".
    virtual std::string label() const = 0;
    virtual double sampleRate() const = 0;
    virtual std::uint32_t periodFrames() const = 0;
    virtual std::uint32_t xruns() const = 0;
    // A line for the terminal once it runs: what plays where, at which rate and period.
    virtual std::string describe() const = 0;

    // Starts the audio thread over the plug-in, which must stay alive and active until stop().
    virtual bool start(LivePlugin& live, std::string& error) = 0;
    // Ends the audio thread: afterwards the plug-in belongs to the caller's thread alone.
    virtual void stop() = 0;

    // Connects the outputs to the sound card and every MIDI source to the input; `report` lists
    // what was connected, or what was missing.
    virtual void connect(std::string& report) = 0;
    // True once the server or the device has gone; `reason` says which, and why.
    virtual bool lost(std::string& reason) const = 0;
};

} // namespace talvo::standalone
