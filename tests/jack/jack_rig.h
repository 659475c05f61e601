// What the standalone's tests run around it: a JACK server of their own with the dummy back end,
// the program under test as a child process, and a probe (a MIDI sender and a two-channel
// recorder, as two JACK clients) that plays timed phrases into it and records what comes out.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace jack_rig {

// A child process with its standard input and output on pipes, its standard error in a file.
class Child {
public:
    Child() = default;
    ~Child(); // kills it if still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& stderrPath);
    void write(const std::string& text); // to its standard input
    // Waits for a line of standard output that starts with `prefix`; the whole line, or empty
    // after `seconds` or once the child has closed its standard output.
    std::string waitForLine(const std::string& prefix, double seconds);
    void signal(int number);
    // Waits for the end; the exit status, 128 + signal when killed, -1 after `seconds`.
    int wait(double seconds);
    bool running() const { return pid_ > 0; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void readAvailable(int timeoutMilliseconds);
    int pid_ = -1;
    bool outputClosed_ = false;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
    std::size_t seen_ = 0;
};

// A JACK client name of this test process's own. libjack names a client's notification socket
// after the client alone, not its server, so two processes opening clients of the same name at
// once, even on different servers, take over each other's socket.
std::string uniqueClientName(const std::string& base);

// jackd -n NAME --no-realtime -d dummy, started and stopped with the object.
class Server {
public:
    explicit Server(std::uint32_t rate = 48000, std::uint32_t period = 256);
    ~Server();
    bool ready() const { return ready_; }
    const std::string& problem() const { return problem_; } // why it is not ready
    const std::string& name() const { return name_; }
    const std::string& log() const { return log_; }
    void stop(); // SIGTERM, as when the server is shut down under running clients
    std::string logText() const;

private:
    int launch(std::uint32_t rate, std::uint32_t period); // the pid
    std::string name_;
    std::string folder_;
    std::string log_;
    std::string problem_;
    int pid_ = -1;
    bool ready_ = false;
};

struct MidiMessage {
    double seconds; // from the phrase's start
    std::uint8_t bytes[3];
    std::uint8_t size;
};

// A MIDI message at an absolute frame of the server's clock.
struct ScheduledMidi {
    std::uint64_t frame;
    std::uint8_t bytes[3];
    std::uint8_t size;
};

class Probe {
public:
    static constexpr std::size_t kMaxEvents = 512;

    // Opens both clients on the server (JACK_DEFAULT_SERVER must name it), `seconds` of room.
    Probe(double recordSeconds);
    ~Probe();
    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; } // the first step that failed
    std::uint32_t rate() const { return rate_; }

    // Connects the probe to the client's midi_in, out_left and out_right once they exist, and
    // waits until the server reports the connections made.
    bool connectTo(const std::string& client);
    // Starts recording with the next period; the first recorded frame's time once known.
    void arm();
    std::uint64_t recordStart(); // waits for the first recorded period (problem() if none)
    // Schedules a phrase to start `leadSeconds` from now; the absolute frame of its start.
    std::uint64_t play(const std::vector<MidiMessage>& phrase, double leadSeconds = 0.25);
    // Waits until the last scheduled event has been sent and `tailSeconds` more have passed
    // (problem() if the server's clock stops).
    void waitPlayed(double tailSeconds);
    std::size_t recordedFrames() const { return recorded_.load(std::memory_order_acquire); }
    // Left and right, interleaved, of the frames recorded so far.
    std::vector<float> recording() const;
    const std::vector<ScheduledMidi>& scheduled() const { return scheduledCopy_; }
    bool late() const { return late_.load(); }
    jack_client_t* recorderClient() const { return recorder_; }

private:
    static int sendCallback(jack_nframes_t frames, void* self);
    static int recordCallback(jack_nframes_t frames, void* self);

    jack_client_t* sender_ = nullptr;
    jack_client_t* recorder_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* inLeft_ = nullptr;
    jack_port_t* inRight_ = nullptr;
    std::uint32_t rate_ = 0;
    std::string problem_;

    ScheduledMidi events_[kMaxEvents] = {};
    std::atomic<std::size_t> published_{0};
    std::size_t next_ = 0; // the sender's thread only
    std::atomic<bool> late_{false};
    std::vector<ScheduledMidi> scheduledCopy_;

    std::vector<float> buffer_; // interleaved, allocated before recording
    std::atomic<bool> armed_{false};
    std::atomic<std::uint64_t> start_{0};
    std::atomic<bool> started_{false};
    std::atomic<std::size_t> recorded_{0};
};

// A sound card for the ALSA path, made of an ALSA configuration of the test's own (which keeps
// the machine's sequencer as the default one): its default device writes what it is given
// (interleaved stereo, in the program's sample format) into a FIFO, which this reads at the pace of
// a card of the given rate. The program under test, started with ALSA_CONFIG_PATH=configPath(), is
// clocked as by a card, and the test hears it.
class PacedCapture {
public:
    PacedCapture(const std::string& folder, std::uint32_t rate);
    ~PacedCapture(); // stops reading
    PacedCapture(const PacedCapture&) = delete;
    PacedCapture& operator=(const PacedCapture&) = delete;

    const std::string& configPath() const { return config_; }
    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // Waits until the writer has closed the FIFO (the program ended), at most `seconds`.
    bool waitClosed(double seconds);
    // What arrived, once the writer has closed: 32-bit float samples, left and right interleaved.
    std::vector<float> floatSamples() const;

private:
    void read();
    std::string fifo_;
    std::string config_;
    std::string problem_;
    std::uint32_t rate_;
    int fd_ = -1;
    std::vector<unsigned char> bytes_; // the reader's own until closed_ is set
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    std::thread reader_;
};

// An ALSA configuration that defines no device at all, as on a machine without a sound card.
std::string writeEmptyAlsaConfig(const std::string& folder);

double nowSeconds();
void sleepSeconds(double seconds);
std::string temporaryFolder();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

} // namespace jack_rig
