/*
 * Plays the plug-in through an ALSA device and feeds it MIDI from a sequencer port of its own.
 * Opening settles format, rate and period with the device and sizes the buffers from what was
 * granted; a missing sequencer only costs the MIDI input. A thread then repeats one period: take
 * the waiting MIDI, render, convert to the device's samples, write. The device paces that thread
 * by having no room, and errors it cannot recover from end the thread and set a flag that other
 * threads read through lost(). The thread uses the device and sequencer handles, so stop() must
 * join it before they are closed.
 */
#include "formats/standalone/alsa_engine.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace talvo::standalone {

namespace {

constexpr unsigned kChannels = 2;
// Periods in the device's buffer: the latency is this many periods, and one late period is
// absorbed without an underrun.
constexpr unsigned kPeriodsPerBuffer = 3;
// How long the audio thread waits for room in the device before it looks at the stop flag again
// (milliseconds).
constexpr int kWaitMilliseconds = 100;
// The priority asked for the audio thread, below what JACK's own threads take (70 to 95); without
// the right to real-time scheduling the thread keeps the ordinary one.
constexpr int kRealtimePriority = 60;

// libasound's own lines (its configuration's errors on a machine without that card) would only
// repeat what our message says better.
void quietly(const char*, int, const char*, int, const char*, ...) {}

// Takes ALSA's negative error codes, hence the sign change before the comparison with errno
// values.
std::string openProblem(int error) {
    switch (-error) {
    case ENOENT:
    case ENODEV:
        return "there is no such device";
    case EBUSY:
        return "another program holds it";
    case EACCES:
    case EPERM:
        return "access is denied";
    default:
        return snd_strerror(error);
    }
}

// Tries the formats in order of preference, float first as it needs no conversion. The first one
// accepted is fixed in `params`; `chosen` is untouched when none is.
bool setFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t& chosen) {
    for (snd_pcm_format_t format :
         {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE})
        if (snd_pcm_hw_params_set_format(pcm, params, format) == 0) {
            chosen = format;
            return true;
        }
    return false;
}

} // namespace

std::unique_ptr<AlsaEngine> AlsaEngine::open(const Settings& settings, std::string& error) {
    // This handler belongs to the whole process, not to this engine, and is set before the first
    // ALSA call that could print.
    snd_lib_error_set_handler(quietly);
    std::unique_ptr<AlsaEngine> engine(new AlsaEngine());
    // On failure the engine's destructor closes whatever was opened.
    if (!engine->openDevice(settings, error))
        return nullptr;
    engine->openSequencer(settings.clientName);
    return engine;
}

bool AlsaEngine::openDevice(const Settings& settings, std::string& error) {
    device_ = settings.device;
    const std::string what = "the ALSA device \"" + device_ + "\"";
    // Not blocking: a device that another program holds answers at once instead of hanging us.
    int result = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result < 0) {
        // The destructor closes any handle that is not null, so a failed open must leave none
        // behind.
        pcm_ = nullptr;
        error = what + " could not be opened: " + openProblem(result);
        return false;
    }
    snd_pcm_hw_params_t* hardware = nullptr;
    snd_pcm_hw_params_alloca(&hardware);
    snd_pcm_hw_params_any(pcm_, hardware);
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned rate = settings.sampleRate;
    snd_pcm_uframes_t period = settings.periodFrames;
    // With 256 frames per period the buffer asked for is 768 frames, which is 16 ms at 48000 Hz.
    snd_pcm_uframes_t buffer = settings.periodFrames * kPeriodsPerBuffer;
    const char* refused = nullptr;
    // Each call narrows what the next may choose from, and the chain stops at the first refusal,
    // which names the setting in the message. The "near" calls may change rate, period and buffer
    // to values the device can do.
    if (snd_pcm_hw_params_set_access(pcm_, hardware, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
        refused = "interleaved writes";
    else if (!setFormat(pcm_, hardware, format))
        refused = "float, 32-bit or 16-bit samples";
    else if (snd_pcm_hw_params_set_channels(pcm_, hardware, kChannels) < 0)
        refused = "two channels (try plughw: in place of hw:)";
    else if (snd_pcm_hw_params_set_rate_near(pcm_, hardware, &rate, nullptr) < 0)
        refused = "a sample rate";
    else if (snd_pcm_hw_params_set_period_size_near(pcm_, hardware, &period, nullptr) < 0)
        refused = "the period size";
    else if (snd_pcm_hw_params_set_buffer_size_near(pcm_, hardware, &buffer) < 0)
        refused = "the buffer size";
    else if ((result = snd_pcm_hw_params(pcm_, hardware)) < 0)
        refused = "these settings";
    if (refused) {
        error = what + " refused " + refused;
        return false;
    }
    // What was installed may differ from what was asked. The start threshold, the render buffers
    // and the reported rate all follow these values.
    snd_pcm_hw_params_get_period_size(hardware, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hardware, &buffer);
    snd_pcm_hw_params_get_rate(hardware, &rate, nullptr);

    // The device starts once its buffer is full, and wakes us whenever a period has room.
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    snd_pcm_sw_params_current(pcm_, software);
    snd_pcm_sw_params_set_start_threshold(pcm_, software, buffer);
    snd_pcm_sw_params_set_avail_min(pcm_, software, period);
    if ((result = snd_pcm_sw_params(pcm_, software)) < 0) {
        error = what + " refused its start settings: " + snd_strerror(result);
        return false;
    }
    format_ = format == SND_PCM_FORMAT_FLOAT_LE ? Format::float32
              : format == SND_PCM_FORMAT_S32_LE ? Format::int32
                                                : Format::int16;
    sampleRate_ = double(rate);
    periodFrames_ = std::uint32_t(period);
    left_.assign(periodFrames_, 0.0f);
    right_.assign(periodFrames_, 0.0f);
    // A granted period of 256 frames in 16-bit samples takes 256 * 2 * 2 = 1024 bytes; float and
    // 32-bit samples take twice that.
    const std::size_t sampleBytes = format_ == Format::int16 ? 2 : 4;
    interleaved_.assign(std::size_t(periodFrames_) * kChannels * sampleBytes, 0);
    return true;
}

void AlsaEngine::openSequencer(const std::string& clientName) {
    // Not blocking, because the audio thread reads the events and must get an answer at once when
    // there are none.
    int result = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (result < 0) {
        seq_ = nullptr;
        midiProblem_ = "there is no ALSA sequencer (" + std::string(snd_strerror(result)) + ")";
        return;
    }
    snd_seq_set_client_name(seq_, clientName.c_str());
    // The two capabilities let other clients send to the port and subscribe to it, which connect()
    // relies on.
    port_ = snd_seq_create_simple_port(
        seq_, "midi_in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // Room for any one channel message, which is all the plug-in takes.
    if (port_ < 0 || snd_midi_event_new(16, &decoder_) < 0) {
        midiProblem_ = "the ALSA sequencer refused the MIDI port";
        // A null `seq_` stands for no MIDI throughout the engine, so a half-made port is given up
        // entirely. Closing the sequencer removes the port too.
        snd_seq_close(seq_);
        seq_ = nullptr;
        return;
    }
    snd_midi_event_no_status(decoder_, 1); // every message with its status byte
}

AlsaEngine::~AlsaEngine() {
    // Comes first because the thread may still be using all three handles freed below.
    stop();
    if (pcm_)
        snd_pcm_close(pcm_);
    if (decoder_)
        snd_midi_event_free(decoder_);
    if (seq_)
        snd_seq_close(seq_);
}

std::string AlsaEngine::label() const {
    return "ALSA " + device_ + (seq_ ? "" : " (no MIDI)");
}

std::string AlsaEngine::describe() const {
    // The device's name stays outside this fixed buffer, so a long one cannot cut off the figures.
    // The leading quote closes the one opened before the name.
    char figures[128];
    std::snprintf(figures, sizeof figures, "\" at %.0f Hz, %u frames per period, %s samples",
                  sampleRate_, unsigned(periodFrames_), formatName());
    return "ALSA device \"" + device_ + figures +
           (seq_ ? "; MIDI in at " + midiPortName() : "; no MIDI input");
}

const char* AlsaEngine::formatName() const {
    switch (format_) {
    case Format::float32:
        return "float";
    case Format::int32:
        return "32-bit";
    case Format::int16:
        return "16-bit";
    }
    return "";
}

std::string AlsaEngine::midiPortName() const {
    if (!seq_)
        return "";
    return std::to_string(snd_seq_client_id(seq_)) + ":" + std::to_string(port_);
}

// A second call while a thread exists succeeds without changing anything, even if it names another
// plug-in. The engine keeps a pointer to `live`, which must stay alive until stop() returns.
bool AlsaEngine::start(LivePlugin& live, std::string& error) {
    if (thread_.joinable())
        return true;
    live_ = &live;
    stopping_.store(false);
    try {
        thread_ = std::thread(&AlsaEngine::run, this);
    } catch (const std::system_error& failure) {
        error = std::string("the audio thread could not be started: ") + failure.what();
        live_ = nullptr;
        return false;
    }
    return true;
}

// A thread that ended by itself after losing the device is still joinable, so it is joined here as
// well. Dropping discards the frames still queued instead of playing them out, and waits for the
// join because the thread writes to the same handle.
void AlsaEngine::stop() {
    if (!thread_.joinable())
        return;
    stopping_.store(true);
    thread_.join();
    snd_pcm_drop(pcm_);
}

void AlsaEngine::connect(std::string& report) {
    if (!seq_) {
        report += "  no MIDI input: " + midiProblem_ + "\n";
        return;
    }
    const int self = snd_seq_client_id(seq_);
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The query returns the next client above the number given, so -1 starts from the first. The
    // ports below are walked the same way.
    snd_seq_client_info_set_client(client, -1);
    bool any = false;
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == self || id == SND_SEQ_CLIENT_SYSTEM)
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            // Both bits are needed: the port must be readable and open to subscription. Ports that
            // are not generic MIDI are passed over too.
            const unsigned wanted = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            if ((snd_seq_port_info_get_capability(port) & wanted) != wanted ||
                !(snd_seq_port_info_get_type(port) & SND_SEQ_PORT_TYPE_MIDI_GENERIC))
                continue;
            const int number = snd_seq_port_info_get_port(port);
            // A source that refuses the connection is skipped and not reported, so `any` counts
            // connections made, not sources found.
            if (snd_seq_connect_from(seq_, port_, id, number) < 0)
                continue;
            any = true;
            report += "  " + std::to_string(id) + ":" + std::to_string(number) + " (" +
                      snd_seq_port_info_get_name(port) + ") -> " + midiPortName() + "\n";
        }
    }
    if (!any)
        report += "  no MIDI sources to connect the input to\n";
}

bool AlsaEngine::lost(std::string& reason) const {
    // Pairs with the release in loseDevice: once the flag is seen, the reason's text is complete
    // and can be read without a lock.
    if (!lost_.load(std::memory_order_acquire))
        return false;
    reason = "the ALSA device \"" + device_ + "\" went away (" + lostReason_ + ")";
    return true;
}

// The audio thread. Its buffers were allocated with the engine; the plug-in's render, the
// sequencer's input and the device's writes touch only memory that exists already.
void AlsaEngine::run() {
    sched_param priority{};
    priority.sched_priority = kRealtimePriority;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    while (!stopping_.load(std::memory_order_acquire)) {
        // Events are taken just before rendering, so MIDI that arrived while the last write waited
        // for room is heard in this period and not one later.
        live_->beginPeriod();
        takeSequencerEvents();
        live_->render(left_.data(), right_.data(), std::int32_t(periodFrames_));
        convert();
        // False means the device is lost. The thread ends here, and the owner learns of it through
        // lost().
        if (!writePeriod())
            return;
    }
}

void AlsaEngine::takeSequencerEvents() {
    if (!seq_)
        return;
    snd_seq_event_t* event = nullptr;
    for (;;) {
        const int result = snd_seq_event_input(seq_, &event);
        if (result == -ENOSPC)
            continue; // the kernel's queue overran: what it still holds comes next
        if (result < 0 || !event)
            return; // -EAGAIN: nothing more this period
        unsigned char bytes[16];
        // Events with no MIDI bytes, such as notices of a new connection, give a negative size and
        // are dropped.
        const long size = snd_midi_event_decode(decoder_, bytes, sizeof bytes, event);
        if (size > 0)
            live_->addMidi(0, bytes, std::size_t(size));
    }
}

void AlsaEngine::convert() {
    const std::size_t samples = std::size_t(periodFrames_) * kChannels;
    // Even positions are left and odd ones right: sample 4 is left_[2] and sample 5 is right_[2].
    auto sample = [&](std::size_t i) { return i % 2 ? right_[i / 2] : left_[i / 2]; };
    switch (format_) {
    case Format::float32: {
        auto* out = reinterpret_cast<float*>(interleaved_.data());
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = sample(i);
        break;
    }
    case Format::int32: {
        auto* out = reinterpret_cast<std::int32_t*>(interleaved_.data());
        // Worked out in double because float cannot hold 2147483647: it would round to 2147483648,
        // one more than the type can take. Clamping keeps louder samples from overflowing, and
        // -1.0 becomes -2147483647.
        for (std::size_t i = 0; i < samples; ++i)
            out[i] =
                std::int32_t(std::lrint(std::clamp(double(sample(i)), -1.0, 1.0) * 2147483647.0));
        break;
    }
    case Format::int16: {
        auto* out = reinterpret_cast<std::int16_t*>(interleaved_.data());
        // Full scale gives 32767 or -32767, so both directions scale alike. Without the clamp, 1.5
        // would give about 49150 and wrap to a negative sample.
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = std::int16_t(std::lrint(std::clamp(double(sample(i)), -1.0, 1.0) * 32767.0));
        break;
    }
    }
}

bool AlsaEngine::writePeriod() {
    const std::size_t frameBytes = interleaved_.size() / periodFrames_;
    snd_pcm_uframes_t written = 0;
    // The device may take part of a period, and the rest goes out from where it stopped. With 4
    // bytes per frame, 100 of 256 frames taken means the next write starts at byte 400 with 156
    // frames.
    while (written < periodFrames_) {
        // True although the period is unfinished: a stop is not a lost device, and run() sees the
        // same flag next. A wait that times out comes back here too, so a silent device cannot
        // delay stop() for long.
        if (stopping_.load(std::memory_order_acquire))
            return true;
        const snd_pcm_sframes_t result = snd_pcm_writei(
            pcm_, interleaved_.data() + written * frameBytes, periodFrames_ - written);
        if (result >= 0) {
            written += snd_pcm_uframes_t(result);
        } else if (result == -EAGAIN) {
            // The buffer is full: the device's clock is what paces us.
            const int ready = snd_pcm_wait(pcm_, kWaitMilliseconds);
            if (ready < 0 && !recover(ready))
                return false;
        } else if (!recover(int(result))) {
            return false;
        }
    }
    return true;
}

// True means the device is ready again and writePeriod goes on with the frames it has left.
// Underruns, suspensions and interrupted calls are tried; any other error, or a failed recovery,
// gives the device up.
bool AlsaEngine::recover(int error) {
    if (error == -EPIPE)
        xruns_.fetch_add(1, std::memory_order_relaxed);
    if ((error == -EPIPE || error == -ESTRPIPE || error == -EINTR) &&
        snd_pcm_recover(pcm_, error, 1) == 0)
        return true;
    loseDevice(error);
    return false;
}

void AlsaEngine::loseDevice(int error) {
    // The text must be complete before the flag is set, since a reader may use it as soon as it
    // sees the flag. A message too long for the array is cut short.
    std::snprintf(lostReason_, sizeof lostReason_, "%s", snd_strerror(error));
    lost_.store(true, std::memory_order_release);
}

} // namespace talvo::standalone
