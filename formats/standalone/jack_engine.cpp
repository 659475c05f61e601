/*
 * Runs a LivePlugin inside a JACK client. open() makes the client, its three ports and the
 * callbacks; start() activates it, and from then on JACK calls process() for each period, which
 * hands the MIDI events to the plug-in and has it render straight into the port buffers. connect()
 * comes after start(), since JACK only connects ports of active clients. The other callbacks leave
 * their news in atomics that the program's thread reads through xruns(), periodFrames() and
 * lost(). Once gone_ is set, stop() and the destructor make no further calls into the server.
 */
#include "formats/standalone/jack_engine.h"

#include <jack/midiport.h>

#include <cstdio>
#include <cstring>

namespace talvo::standalone {

namespace {

// Joins the text of each known bit with commas. JackFailure is not in the table, so JackFailure |
// JackVersionError (0x401) gives "protocol version mismatch", while JackFailure alone gives
// "status 1".
std::string statusText(jack_status_t status) {
    std::string text;
    const struct {
        int bit;
        const char* what;
    } bits[] = {
        {JackInvalidOption, "invalid option"},     {JackNameNotUnique, "client name in use"},
        {JackServerError, "server error"},         {JackNoSuchClient, "no such client"},
        {JackLoadFailure, "load failure"},         {JackInitFailure, "initialisation failure"},
        {JackShmFailure, "shared memory failure"}, {JackVersionError, "protocol version mismatch"},
        {JackClientZombie, "client zombified"}};
    for (const auto& bit : bits)
        if (status & bit.bit)
            text += std::string(text.empty() ? "" : ", ") + bit.what;
    return text.empty() ? "status " + std::to_string(int(status)) : text;
}

void quietly(const char*) {}
void toStandardError(const char* message) {
    std::fprintf(stderr, "talvo: JACK: %s\n", message);
}

} // namespace

std::unique_ptr<JackEngine> JackEngine::open(const char* clientName, OpenFailure& failure,
                                             std::string& error) {
    failure = OpenFailure::none;
    // Zeroed so that the tests below read a defined value whatever the call writes.
    jack_status_t status{};
    // libjack's own lines about a missing server would only repeat what the caller says better.
    jack_set_error_function(quietly);
    jack_client_t* client = jack_client_open(clientName, JackNoStartServer, &status);
    // The handler belongs to the whole process, not to a client, so it is replaced on success and
    // failure alike; later errors then show up on the terminal.
    jack_set_error_function(toStandardError);
    if (!client) {
        if (status & JackServerFailed) {
            failure = OpenFailure::noServer;
            error = "no JACK server is running";
        } else {
            failure = OpenFailure::other;
            error = "the JACK server refused the client (" + statusText(status) + ")";
        }
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From the next line on the engine
    // owns the client, so an early return closes it through the destructor.
    std::unique_ptr<JackEngine> engine(new JackEngine());
    engine->client_ = client;
    engine->sampleRate_ = double(jack_get_sample_rate(client));
    engine->bufferFrames_.store(jack_get_buffer_size(client));
    engine->midiIn_ =
        jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    engine->outLeft_ =
        jack_port_register(client, "out_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    engine->outRight_ =
        jack_port_register(client, "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!engine->midiIn_ || !engine->outLeft_ || !engine->outRight_) {
        failure = OpenFailure::other;
        error = "the JACK server refused to register the ports";
        return nullptr;
    }
    // JACK wants its callbacks set before activation. They keep the engine's raw address, which
    // stays the same when the unique_ptr is moved to the caller.
    jack_set_process_callback(client, &JackEngine::processCallback, engine.get());
    jack_set_buffer_size_callback(client, &JackEngine::bufferSizeCallback, engine.get());
    jack_set_xrun_callback(client, &JackEngine::xrunCallback, engine.get());
    jack_on_info_shutdown(client, &JackEngine::shutdownCallback, engine.get());
    return engine;
}

JackEngine::~JackEngine() {
    stop();
    // Closing a client whose server has gone can wait forever on the dead server's sockets;
    // the program ends right after, and the client's memory goes with it.
    if (client_ && !gone_.load(std::memory_order_acquire))
        jack_client_close(client_);
}

std::string JackEngine::clientName() const {
    return jack_get_client_name(client_);
}

// The fixed text opens with the quote that closes the client's name: JACK client "talvo" at 48000
// Hz, 256 frames per period.
std::string JackEngine::describe() const {
    char figures[96];
    std::snprintf(figures, sizeof figures, "\" at %.0f Hz, %u frames per period", sampleRate_,
                  unsigned(periodFrames()));
    return "JACK client \"" + clientName() + figures;
}

bool JackEngine::start(LivePlugin& live, std::string& error) {
    // Set before activation because process() may run before jack_activate returns; a null live_
    // there means silence.
    live_ = &live;
    if (jack_activate(client_) != 0) {
        error = "the JACK server did not start the client";
        live_ = nullptr;
        return false;
    }
    running_ = true;
    return true;
}

// Harmless to call twice: the destructor calls it again after an explicit stop, and running_ turns
// the second call into a no-op.
void JackEngine::stop() {
    if (!running_)
        return;
    // A server that is gone has stopped calling us already; deactivating would only wait.
    if (!gone_.load(std::memory_order_acquire))
        jack_deactivate(client_);
    running_ = false;
}

void JackEngine::connect(std::string& report) {
    const std::string left = jack_port_name(outLeft_);
    const std::string right = jack_port_name(outRight_);
    const std::string input = jack_port_name(midiIn_);
    // A connection that JACK refuses, including one that exists already, adds no line to the
    // report.
    auto connect = [&](const std::string& from, const char* to) {
        if (jack_connect(client_, from.c_str(), to) == 0)
            report += "  " + from + " -> " + to + "\n";
    };
    // The flags are seen from the port's side: the sound card's playback ports take audio in, so
    // they are inputs. The list ends with a null pointer and is null itself when nothing matches.
    const char** playback = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    if (playback && playback[0]) {
        // Left to the first playback port, right to the second (both to a lone one).
        connect(left, playback[0]);
        // With a single playback port, playback[1] is the terminating null, and both channels go
        // to playback[0].
        connect(right, playback[1] ? playback[1] : playback[0]);
    } else {
        report += "  no system playback ports to connect the outputs to\n";
    }
    jack_free(playback);
    const char** sources = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                          JackPortIsPhysical | JackPortIsOutput);
    if (sources && sources[0]) {
        for (int i = 0; sources[i]; ++i)
            if (jack_connect(client_, sources[i], input.c_str()) == 0)
                report += std::string("  ") + sources[i] + " -> " + input + "\n";
    } else {
        report += "  no physical MIDI sources to connect the input to\n";
    }
    jack_free(sources);
}

bool JackEngine::lost(std::string& reason) const {
    // The acquire pairs with the release store in shutdownCallback: whoever sees gone_ set also
    // sees the whole of goneReason_.
    if (!gone_.load(std::memory_order_acquire))
        return false;
    reason = std::string("the JACK server went away (") + goneReason_ + ")";
    return true;
}

int JackEngine::processCallback(jack_nframes_t frames, void* self) {
    static_cast<JackEngine*>(self)->process(frames);
    return 0;
}

int JackEngine::bufferSizeCallback(jack_nframes_t frames, void* self) {
    // The plug-in was told the largest block it can be given in one call and the adapter serves
    // longer periods in pieces, so a new period size changes nothing but the number shown.
    static_cast<JackEngine*>(self)->bufferFrames_.store(frames, std::memory_order_relaxed);
    return 0;
}

int JackEngine::xrunCallback(void* self) {
    // Relaxed is enough, as the count guards no other data.
    static_cast<JackEngine*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void JackEngine::shutdownCallback(jack_status_t, const char* reason, void* self) {
    auto* engine = static_cast<JackEngine*>(self);
    // The text is copied because the engine reads it later, cut to 255 characters if longer, and
    // must be complete before gone_ is stored.
    std::snprintf(engine->goneReason_, sizeof engine->goneReason_, "%s",
                  reason && *reason ? reason : "no reason given");
    engine->gone_.store(true, std::memory_order_release);
}

// The process thread: reads and writes only memory that exists already, takes no lock.
void JackEngine::process(jack_nframes_t frames) {
    // Port buffers hold only for the current cycle, so they are fetched anew each time and never
    // kept.
    auto* left = static_cast<float*>(jack_port_get_buffer(outLeft_, frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(outRight_, frames));
    void* midi = jack_port_get_buffer(midiIn_, frames);
    // JACK does not clear output buffers, so whichever exists is filled with zeros; otherwise
    // stale samples could be heard.
    if (!live_ || !left || !right) {
        if (left)
            std::memset(left, 0, frames * sizeof(float));
        if (right)
            std::memset(right, 0, frames * sizeof(float));
        return;
    }
    live_->beginPeriod();
    // Without a MIDI buffer the period is still rendered, just with no events.
    const jack_nframes_t count = midi ? jack_midi_get_event_count(midi) : 0;
    // Events go in between beginPeriod() and render(). event.time is a frame offset from the start
    // of this period, so an event at 64 of 256 frames is passed on as 64; one that cannot be read
    // is skipped.
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midi, i) == 0)
            live_->addMidi(std::int32_t(event.time), event.buffer, event.size);
    }
    live_->render(left, right, std::int32_t(frames));
}

} // namespace talvo::standalone
