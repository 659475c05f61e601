/*
 * Runs programs against a private JACK server and captures what they play. Server starts jackd
 * under a name of its own and puts that name in the environment, so it has to exist before the
 * clients and child processes that should find it. Child runs a program with its input and output
 * on pipes, while PacedCapture stands in for a sound card by draining a fifo at the sample rate.
 * Probe sends scheduled MIDI and records two audio channels; its callbacks share arrays with the
 * test's thread through atomic counters and flags, not locks. Waits have deadlines, and Server,
 * PacedCapture and Probe describe failures in problem_.
 */
#include "jack_rig.h"

#include <jack/midiport.h>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace jack_rig {

namespace {

// How long any step may take before the rig gives up on it: only a bound on a hang, far beyond
// what a loaded machine needs.
constexpr double kPatience = 60.0;

// Installed as libjack's error and info function, because opening a client fails repeatedly while
// jackd is still starting and each failure would print messages.
void quiet(const char*) {}

// Hexadecimal because jack_status_t is a set of bits, several of which can be set at once.
std::string statusText(jack_status_t status) {
    char text[32];
    std::snprintf(text, sizeof text, "status 0x%x", unsigned(status));
    return text;
}

// The null-ended array that execve expects. The pointers lead into the given strings, which must
// stay alive and unchanged while the array is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

// From the steady clock, so a change of the system time cannot stretch or cut a deadline. Only
// differences between two results mean anything.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// mkdtemp writes the chosen name over the X's, hence a writable array and not a literal. The
// result is empty when no folder could be made.
std::string temporaryFolder() {
    char pattern[] = "/tmp/talvo-standalone-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

// A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The process id keeps test programs running at the same time apart; within one process the same
// base gives the same name again.
std::string uniqueClientName(const std::string& base) {
    return base + "_" + std::to_string(getpid());
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// --- Child

Child::~Child() {
    // pid_ is positive only until the child has been reaped, so a number the system may have given
    // to another process is not killed. SIGKILL cannot be ignored, so the blocking waitpid
    // returns.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0)
        close(input_);
    if (output_ >= 0)
        close(output_);
}

// Starts the program with the caller's environment, in which the given entries replace those of
// the same name. True means only that the fork worked: a program that cannot be executed shows up
// later as exit code 127 from wait().
bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& stderrPath) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return false;
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Compares names up to and including the equals sign, so HOME=/b replaces HOME=/a but
        // leaves HOMEPAGE=x alone.
        for (const std::string& mine : environment)
            replaced |= entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
        if (!replaced)
            env.push_back(entry);
    }
    for (const std::string& mine : environment)
        env.push_back(mine);
    // Made once both string lists are complete, since another push_back could move the strings. It
    // also comes before the fork: if another thread held the allocator's lock at that moment, the
    // lock would stay held in the child.
    std::vector<char*> argp = pointers(args), envp = pointers(env);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0)
            dup2(err, STDERR_FILENO);
        // The child must not keep the parent's ends: holding the write end of its own input, it
        // would never see that input end.
        close(in[1]);
        close(out[0]);
        execve(argp[0], argp.data(), envp.data());
        // _exit skips the exit handlers and the buffered output copied from the parent, which
        // exit() would run and flush a second time.
        _exit(127);
    }
    // With the write end of the output still open here, reading would never report end of file
    // after the child has gone.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
    return pid_ > 0;
}

void Child::write(const std::string& text) {
    if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0) {
        close(input_);
        input_ = -1;
    }
}

// Waits up to the timeout, makes at most one read and splits what came into lines. An unfinished
// line stays in pending_: "ab\ncd" adds the line "ab" and keeps "cd" for the next read.
void Child::readAvailable(int timeoutMilliseconds) {
    pollfd wait{output_, POLLIN, 0};
    if (output_ < 0 || poll(&wait, 1, timeoutMilliseconds) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    // Zero bytes means every write end is closed. A negative result is no end, merely nothing to
    // take this time.
    if (got == 0)
        outputClosed_ = true;
    if (got <= 0)
        return;
    pending_.append(buffer, std::size_t(got));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
}

// Lines are consumed in order: those skipped before the match, and the match itself, are not
// looked at again by later calls. Lines already collected are searched before the deadline or a
// closed output ends the wait with an empty string.
std::string Child::waitForLine(const std::string& prefix, double seconds) {
    const double end = nowSeconds() + seconds;
    for (;;) {
        for (; seen_ < lines_.size(); ++seen_)
            if (lines_[seen_].rfind(prefix, 0) == 0)
                return lines_[seen_++];
        if (nowSeconds() > end || outputClosed_)
            return "";
        readAvailable(20);
    }
}

void Child::signal(int number) {
    if (pid_ > 0)
        kill(pid_, number);
}

// Returns the exit code, or 128 plus the signal number, so a child ended by SIGKILL (9) gives 137.
// After a timeout it returns -1 and keeps pid_, so it can be called again. Output is read while
// waiting, because a child blocked on a full pipe would not end.
int Child::wait(double seconds) {
    const double end = nowSeconds() + seconds;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            readAvailable(0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (nowSeconds() > end)
            return -1;
        readAvailable(20);
    }
    return -1;
}

// --- Server

Server::Server(std::uint32_t rate, std::uint32_t period) {
    // Process id and counter together give each server its own name, also when one test program
    // starts several.
    static int count = 0;
    name_ = "talvo_test_" + std::to_string(getpid()) + "_" + std::to_string(++count);
    folder_ = temporaryFolder();
    log_ = folder_ + "/jackd.log";
    // Clients opened in this process, and children that inherit its environment, now reach this
    // server instead of one the user may be running.
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    const std::string probeName = uniqueClientName("probe_ready");
    const double end = nowSeconds() + kPatience;
    // Each round starts jackd if none is running, tries to open a client, and then checks whether
    // jackd has ended. An opened client is the proof of readiness, as a live process may not be
    // taking clients yet.
    while (!ready_ && nowSeconds() < end) {
        if (pid_ <= 0 && (pid_ = launch(rate, period)) <= 0) {
            problem_ = "jackd could not be started";
            return;
        }
        jack_status_t status{};
        if (jack_client_t* client =
                jack_client_open(probeName.c_str(), JackNoStartServer, &status)) {
            jack_client_close(client);
            ready_ = true;
            break;
        }
        int exit = 0;
        // Without WNOHANG this would block for as long as jackd runs. Resetting pid_ makes the
        // next round launch a new server.
        if (waitpid(pid_, &exit, WNOHANG) == pid_) {
            pid_ = -1;
            const std::string text = logText();
            // jackd keeps every server of the machine, whoever runs it, in a registry of eight
            // places; when other tests hold them all, one of them frees its place soon.
            if (text.find("Too many servers") != std::string::npos) {
                // Set before retrying, so that it is the reason left standing if the time runs
                // out; a later success clears it.
                problem_ = "jackd found eight servers running for 60 s:\n" + text;
                sleepSeconds(0.25);
                continue;
            }
            // This is the raw wait status, not the exit code: a jackd that could not be executed
            // exits with 127 and is reported as 32512, which is 127 * 256.
            problem_ = "jackd ended (wait status " + std::to_string(exit) +
                       ") before taking a client:\n" + text;
            return;
        }
        sleepSeconds(0.05);
    }
    if (ready_)
        problem_.clear();
    else if (pid_ > 0)
        problem_ = "jackd took no client in 60 s:\n" + logText();
}

// Truncating the log at each launch means logText() shows the latest attempt, which the check for
// a full registry relies on.
int Server::launch(std::uint32_t rate, std::uint32_t period) {
    const int pid = fork();
    if (pid == 0) {
        const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        const std::string r = std::to_string(rate), p = std::to_string(period);
        // Synchronous mode with a long client timeout: under a loaded machine a late period is
        // waited for instead of being dropped as an xrun, so the recording keeps every frame.
        execlp("jackd", "jackd", "-n", name_.c_str(), "--no-realtime", "--sync", "-t", "5000", "-d",
               "dummy", "-r", r.c_str(), "-p", p.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Asks with SIGTERM first, so that jackd can remove its own shared memory, and kills it after 10
// seconds. A second call finds pid_ at -1 and only repeats the cleanup below.
void Server::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const double end = nowSeconds() + 10.0;
        while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (nowSeconds() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            sleepSeconds(0.02);
        }
        pid_ = -1;
    }
    // The semaphores of the server's clients, /dev/shm/jack_sem.<uid>_<server>_<client>: jackd
    // leaves those of clients it dropped (a client killed, or still open when the server went).
    // Again from the destructor, for a client that outlived an earlier stop.
    glob_t found{};
    // The underscore after the name keeps a server numbered 1 from matching the files of one
    // numbered 12.
    const std::string pattern = "/dev/shm/jack_sem.*_" + name_ + "_*";
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i)
            std::remove(found.gl_pathv[i]);
    globfree(&found);
}

// The log has to go first, as rmdir removes only an empty folder.
Server::~Server() {
    stop();
    std::remove(log_.c_str());
    rmdir(folder_.c_str());
}

std::string Server::logText() const {
    return readFile(log_);
}

// --- PacedCapture

PacedCapture::PacedCapture(const std::string& folder, std::uint32_t rate) : rate_(rate) {
    fifo_ = folder + "/capture.fifo";
    config_ = folder + "/asound.conf";
    if (mkfifo(fifo_.c_str(), 0600) != 0) {
        problem_ = "mkfifo " + fifo_ + ": " + std::strerror(errno);
        return;
    }
    // The machine's sequencer stays the default one, where the kernel has it.
    const std::string device = "pcm.!default {\n"
                               "    type file\n"
                               "    slave.pcm { type null }\n"
                               "    file \"" +
                               fifo_ +
                               "\"\n"
                               "    format raw\n"
                               "}\n";
    // The null slave takes samples without a clock of its own, so the writer's pace comes from the
    // fifo: once it is full, writing blocks until read() takes some out.
    writeFile(config_, device + "seq.default { type hw }\n");
    // Open before the writer, so that its blocking open returns at once.
    fd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd_ < 0) {
        problem_ = "opening " + fifo_ + ": " + std::strerror(errno);
        return;
    }
    // Started last, because the thread uses fd_ without a lock.
    reader_ = std::thread(&PacedCapture::read, this);
}

// The thread is joined before its descriptor is closed. Its poll wakes at least every 20 ms, so it
// soon notices stop_.
PacedCapture::~PacedCapture() {
    stop_.store(true);
    if (reader_.joinable())
        reader_.join();
    if (fd_ >= 0)
        close(fd_);
    std::remove(fifo_.c_str());
    std::remove(config_.c_str());
}

// Drains the fifo no faster than a card would play, until the writer closes it or the destructor
// asks for an end.
void PacedCapture::read() {
    constexpr std::size_t kFrameBytes = 8;   // two 32-bit samples
    constexpr std::size_t kHeadStart = 4096; // frames taken at once, as a card's buffer would
    double start = -1.0;
    std::vector<unsigned char> chunk(1 << 16);
    while (!stop_.load()) {
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0)
            continue;
        // Data still in the fifo sets POLLIN along with POLLHUP, so everything is read before the
        // hang-up counts as the end.
        if (!(wait.revents & POLLIN)) {
            if (wait.revents & POLLHUP)
                break; // the writer came and went
            continue;
        }
        // The clock starts with the first data, otherwise the time before the writer came would
        // count as frames already due.
        if (start < 0.0)
            start = nowSeconds();
        // The total allowed so far, in bytes: one second in at 48000 Hz it is (48000 + 4096) * 8 =
        // 416768.
        const auto due = std::size_t((nowSeconds() - start) * rate_ + kHeadStart) * kFrameBytes;
        if (due <= bytes_.size()) {
            sleepSeconds(0.002);
            continue;
        }
        const ssize_t got = ::read(fd_, chunk.data(), std::min(chunk.size(), due - bytes_.size()));
        if (got == 0)
            break;
        if (got > 0)
            bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + got);
    }
    // Pairs with the acquire loads in waitClosed() and floatSamples(): whoever sees true also sees
    // all of bytes_, which this thread no longer touches.
    closed_.store(true, std::memory_order_release);
}

bool PacedCapture::waitClosed(double seconds) {
    const double end = nowSeconds() + seconds;
    while (!closed_.load(std::memory_order_acquire)) {
        if (nowSeconds() > end)
            return false;
        sleepSeconds(0.01);
    }
    return true;
}

// Empty until the reader has finished, since bytes_ may still be growing. Bytes that do not fill a
// whole float are dropped: 10 bytes give 2 samples.
std::vector<float> PacedCapture::floatSamples() const {
    if (!closed_.load(std::memory_order_acquire))
        return {};
    std::vector<float> samples(bytes_.size() / sizeof(float));
    std::memcpy(samples.data(), bytes_.data(), samples.size() * sizeof(float));
    return samples;
}

std::string writeEmptyAlsaConfig(const std::string& folder) {
    const std::string path = folder + "/no-devices.conf";
    writeFile(path, "");
    return path;
}

// --- Probe

Probe::Probe(double recordSeconds) {
    const std::string sendName = uniqueClientName("probe_send");
    const std::string recordName = uniqueClientName("probe_record");
    // With an exact name a clash makes the open fail, where JACK would otherwise pick another
    // name.
    const auto options = jack_options_t(JackNoStartServer | JackUseExactName);
    jack_status_t status{};
    if (!(sender_ = jack_client_open(sendName.c_str(), options, &status))) {
        problem_ = "opening the client " + sendName + " failed (" + statusText(status) + ")";
        return;
    }
    if (!(recorder_ = jack_client_open(recordName.c_str(), options, &status))) {
        problem_ = "opening the client " + recordName + " failed (" + statusText(status) + ")";
        return;
    }
    rate_ = jack_get_sample_rate(recorder_);
    // Full size from the start, as the recording callback must not allocate: 2 seconds at 48000 Hz
    // take 192000 floats, two per frame.
    buffer_.assign(std::size_t(recordSeconds * rate_) * 2, 0.0f);
    midiOut_ = jack_port_register(sender_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    inLeft_ = jack_port_register(recorder_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inRight_ =
        jack_port_register(recorder_, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!midiOut_ || !inLeft_ || !inRight_) {
        problem_ = "registering the probe's ports failed";
        return;
    }
    // Callbacks must be set before activation, and the ports must exist by then because the first
    // period already uses them.
    jack_set_process_callback(sender_, &Probe::sendCallback, this);
    jack_set_process_callback(recorder_, &Probe::recordCallback, this);
    if (jack_activate(sender_) != 0 || jack_activate(recorder_) != 0)
        problem_ = "activating the probe's clients failed";
}

// Either client may be null after a failed constructor. Deactivating stops the callbacks, which
// use this object's members.
Probe::~Probe() {
    for (jack_client_t* client : {sender_, recorder_})
        if (client) {
            jack_deactivate(client);
            jack_client_close(client);
        }
}

bool Probe::connectTo(const std::string& client) {
    if (!ok())
        return false;
    const std::string midiIn = client + ":midi_in", left = client + ":out_left",
                      right = client + ":out_right";
    // One deadline covers both the wait for the ports and the wait for the connections.
    const double end = nowSeconds() + kPatience;
    for (const std::string& port : {midiIn, left, right})
        while (!jack_port_by_name(sender_, port.c_str())) {
            if (nowSeconds() > end) {
                problem_ = "no port " + port + " after 60 s";
                return false;
            }
            sleepSeconds(0.01);
        }
    const struct {
        jack_client_t* client;
        std::string from, to;
    } connections[] = {{sender_, jack_port_name(midiOut_), midiIn},
                       {recorder_, left, jack_port_name(inLeft_)},
                       {recorder_, right, jack_port_name(inRight_)}};
    for (const auto& c : connections) {
        const int result = jack_connect(c.client, c.from.c_str(), c.to.c_str());
        // EEXIST means the two ports are already connected, which is the wanted state.
        if (result != 0 && result != EEXIST) {
            problem_ =
                "connecting " + c.from + " to " + c.to + " failed (" + std::to_string(result) + ")";
            return false;
        }
    }
    // jack_connect can return before the change has reached the clients, so a phrase played at
    // once might be lost without this wait.
    while (!jack_port_connected_to(midiOut_, midiIn.c_str()) ||
           !jack_port_connected_to(inLeft_, left.c_str()) ||
           !jack_port_connected_to(inRight_, right.c_str())) {
        if (nowSeconds() > end) {
            problem_ = "the server did not report the probe connected to " + client + " after 60 s";
            return false;
        }
        sleepSeconds(0.01);
    }
    return true;
}

// The counters are reset before the release store, so a callback that sees armed_ also sees them
// cleared.
void Probe::arm() {
    recorded_.store(0);
    started_.store(false);
    armed_.store(true, std::memory_order_release);
}

// Gives the server frame of the first recorded sample, which places the recording on the same
// clock as the base returned by play(). After a timeout problem_ is set and the value is not a
// start.
std::uint64_t Probe::recordStart() {
    const double end = nowSeconds() + kPatience;
    while (!started_.load(std::memory_order_acquire)) {
        if (nowSeconds() > end) {
            problem_ = "the recorder was given no period in 60 s";
            break;
        }
        sleepSeconds(0.005);
    }
    return start_.load();
}

// Appends the phrase to the events already scheduled and returns the frame of its time zero.
// Messages must be in time order, also across calls, since sendCallback stops at the first one
// that is not yet due. Those beyond kMaxEvents are dropped. The lead must leave time to publish
// the events before their period comes.
std::uint64_t Probe::play(const std::vector<MidiMessage>& phrase, double leadSeconds) {
    const std::uint64_t base = jack_frame_time(sender_) + std::uint64_t(leadSeconds * rate_);
    std::size_t count = published_.load();
    for (const MidiMessage& message : phrase) {
        if (count >= kMaxEvents)
            break;
        ScheduledMidi& event = events_[count++];
        // Adding a half rounds to the nearest frame: 0.0129 s at 44100 Hz is 568.89 and becomes
        // 569, not 568.
        event.frame = base + std::uint64_t(message.seconds * rate_ + 0.5);
        std::memcpy(event.bytes, message.bytes, 3);
        event.size = message.size;
        scheduledCopy_.push_back(event);
    }
    // Published only after the slots are filled; the callback reads no slot at or beyond this
    // count.
    published_.store(count, std::memory_order_release);
    return base;
}

// Waits on the server's frame clock instead of the wall clock, so a server running late is still
// given the whole phrase and its tail. The last event counts as the latest one.
void Probe::waitPlayed(double tailSeconds) {
    if (scheduledCopy_.empty()) {
        sleepSeconds(tailSeconds);
        return;
    }
    const std::uint64_t last = scheduledCopy_.back().frame + std::uint64_t(tailSeconds * rate_);
    const double end = nowSeconds() + kPatience;
    while (jack_frame_time(sender_) < last) {
        if (nowSeconds() > end) {
            problem_ = "the server's clock did not reach the phrase's end in 60 s";
            break;
        }
        sleepSeconds(0.01);
    }
}

std::vector<float> Probe::recording() const {
    const std::size_t frames = recordedFrames();
    return std::vector<float>(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(frames * 2));
}

// Runs in JACK's process thread and must not block, so it only reads published slots and advances
// next_.
int Probe::sendCallback(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Probe*>(arg);
    void* port = jack_port_get_buffer(self->midiOut_, frames);
    // Needed in every period, even one without events, or the buffer's earlier contents could be
    // sent again.
    jack_midi_clear_buffer(port);
    const std::uint64_t first = jack_last_frame_time(self->sender_);
    const std::size_t published = self->published_.load(std::memory_order_acquire);
    while (self->next_ < published) {
        const ScheduledMidi& event = self->events_[self->next_];
        // In a period of 256 frames starting at 10000, an event at 10100 goes out at offset 100
        // and one at 10300 waits for a later period.
        if (event.frame >= first + frames)
            break;
        // An event whose period has passed is still sent, at offset 0, but the flag records that
        // its timing is wrong.
        if (event.frame < first)
            self->late_.store(true);
        const jack_nframes_t offset = event.frame < first ? 0 : jack_nframes_t(event.frame - first);
        jack_midi_event_write(port, offset, event.bytes, event.size);
        ++self->next_;
    }
    return 0;
}

int Probe::recordCallback(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Probe*>(arg);
    if (!self->armed_.load(std::memory_order_acquire))
        return 0;
    const auto* left = static_cast<const float*>(jack_port_get_buffer(self->inLeft_, frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(self->inRight_, frames));
    // Only the first period after arming sets the start; start_ is stored before the release so
    // that recordStart() reads a finished value.
    if (!self->started_.load(std::memory_order_relaxed)) {
        self->start_.store(jack_last_frame_time(self->recorder_));
        self->started_.store(true, std::memory_order_release);
    }
    std::size_t done = self->recorded_.load(std::memory_order_relaxed);
    // Room in frames, half the number of floats. Once the buffer is full, further audio is ignored
    // and the count stays there.
    const std::size_t room = self->buffer_.size() / 2;
    for (jack_nframes_t i = 0; i < frames && done < room; ++i, ++done) {
        self->buffer_[2 * done] = left[i];
        self->buffer_[2 * done + 1] = right[i];
    }
    self->recorded_.store(done, std::memory_order_release);
    return 0;
}

} // namespace jack_rig
