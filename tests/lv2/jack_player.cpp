// A small JACK client for the real-host tests: it connects to a synthesizer client's MIDI input
// and two audio outputs, plays a few notes after a stretch of silence, records what comes back
// and checks it: silence before the first note, sound in every note (or as the pattern says),
// the two outputs equal.
//   talvo-jack-player <client> <midi input port> <first output port> <second output port>
//                     [pattern]
// The pattern has a character a note: 's' where it must sound, '-' where it must be silent (a
// key a tuning leaves unmapped).
// The server is JACK's default one (JACK_DEFAULT_SERVER). Exit status 0 when the recording is
// right, 1 when it is not, 2 when the ports cannot be reached.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kNotes = 4;
constexpr double kLeadSeconds = 0.5; // silence before the first note
constexpr double kNoteSeconds = 0.3;
constexpr double kGapSeconds = 0.2;
constexpr double kTailSeconds = 0.3;
constexpr std::uint8_t kPitches[kNotes] = {45, 52, 57, 64};
// A note counts as sounding when its level is above -60 dB full scale.
constexpr double kSoundingRms = 1.0e-3;

struct Player {
    jack_port_t* midiOut = nullptr;
    jack_port_t* inputs[2] = {};
    std::vector<float> recorded[2];
    std::int64_t noteOn[kNotes] = {}, noteOff[kNotes] = {};
    std::int64_t total = 0;
    std::int64_t position = 0;
    std::atomic<bool> armed{false};
    std::atomic<bool> done{false};
};

int process(jack_nframes_t frames, void* arg) {
    auto* player = static_cast<Player*>(arg);
    void* midi = jack_port_get_buffer(player->midiOut, frames);
    jack_midi_clear_buffer(midi);
    if (!player->armed.load() || player->done.load())
        return 0;
    const std::int64_t start = player->position;
    for (int n = 0; n < kNotes; ++n) {
        for (bool on : {true, false}) {
            const std::int64_t at = on ? player->noteOn[n] : player->noteOff[n];
            if (at < start || at >= start + frames)
                continue;
            const jack_midi_data_t message[3] = {jack_midi_data_t(on ? 0x90 : 0x80), kPitches[n],
                                                 jack_midi_data_t(on ? 100 : 0)};
            jack_midi_event_write(midi, jack_nframes_t(at - start), message, 3);
        }
    }
    for (int c = 0; c < 2; ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(player->inputs[c], frames));
        for (jack_nframes_t i = 0; i < frames && start + i < player->total; ++i)
            player->recorded[c][std::size_t(start + i)] = in[i];
    }
    player->position += frames;
    if (player->position >= player->total)
        player->done.store(true);
    return 0;
}

double rms(const std::vector<float>& samples, std::int64_t from, std::int64_t to) {
    double sum = 0.0;
    for (std::int64_t i = from; i < to; ++i)
        sum += double(samples[std::size_t(i)]) * samples[std::size_t(i)];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

bool waitForPort(jack_client_t* client, const std::string& name) {
    for (int i = 0; i < 200; ++i) {
        if (jack_port_by_name(client, name.c_str()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "talvo-jack-player: no port %s\n", name.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const std::string pattern = argc == 6 ? argv[5] : std::string(kNotes, 's');
    if ((argc != 5 && argc != 6) || pattern.size() != std::size_t(kNotes) ||
        pattern.find_first_not_of("s-") != std::string::npos) {
        std::fprintf(stderr,
                     "usage: talvo-jack-player <client> <midi input> <output> <output> "
                     "[pattern of %d characters s or -]\n",
                     kNotes);
        return 2;
    }
    const std::string target = argv[1];
    jack_status_t status;
    // A name of this process's own: JACK clients of one name collide across servers (their
    // sockets are named by client, not by server), and other tests run players at the same time.
    const std::string name = "talvo-player-" + std::to_string(getpid());
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "talvo-jack-player: no JACK server (status 0x%x)\n", unsigned(status));
        return 2;
    }
    Player player;
    const double rate = jack_get_sample_rate(client);
    std::int64_t at = std::int64_t(kLeadSeconds * rate);
    for (int n = 0; n < kNotes; ++n) {
        player.noteOn[n] = at;
        player.noteOff[n] = at + std::int64_t(kNoteSeconds * rate);
        at = player.noteOff[n] + std::int64_t(kGapSeconds * rate);
    }
    player.total = at + std::int64_t(kTailSeconds * rate);
    for (auto& channel : player.recorded)
        channel.assign(std::size_t(player.total), 0.0f);
    player.midiOut =
        jack_port_register(client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    player.inputs[0] =
        jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    player.inputs[1] =
        jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!player.midiOut || !player.inputs[0] || !player.inputs[1]) {
        std::fprintf(stderr, "talvo-jack-player: cannot register ports\n");
        return 2;
    }
    jack_set_process_callback(client, &process, &player);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "talvo-jack-player: cannot activate\n");
        return 2;
    }
    const std::string midiIn = target + ":" + argv[2];
    const std::string outputs[2] = {target + ":" + argv[3], target + ":" + argv[4]};
    if (!waitForPort(client, midiIn) || !waitForPort(client, outputs[0]) ||
        !waitForPort(client, outputs[1]))
        return 2;
    if (jack_connect(client, jack_port_name(player.midiOut), midiIn.c_str()) != 0 ||
        jack_connect(client, outputs[0].c_str(), jack_port_name(player.inputs[0])) != 0 ||
        jack_connect(client, outputs[1].c_str(), jack_port_name(player.inputs[1])) != 0) {
        std::fprintf(stderr, "talvo-jack-player: cannot connect to %s\n", target.c_str());
        return 2;
    }
    player.armed.store(true);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(double(player.total) / rate + 20.0);
    while (!player.done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    jack_deactivate(client);
    jack_client_close(client);
    if (!player.done.load()) {
        std::fprintf(stderr, "talvo-jack-player: the server stopped running the client\n");
        return 2;
    }

    bool right = true;
    double loudestBefore = 0.0;
    for (const auto& channel : player.recorded)
        for (std::int64_t i = 0; i < player.noteOn[0]; ++i)
            loudestBefore = std::max(loudestBefore, double(std::fabs(channel[std::size_t(i)])));
    std::printf("before the first note: peak %g\n", loudestBefore);
    if (loudestBefore != 0.0) {
        std::printf("FAILED: sound before the first note\n");
        right = false;
    }
    // The synthesizer's answer may come a period or two late: each note is measured from 50 ms
    // after its start to its end.
    const std::int64_t settle = std::int64_t(0.05 * rate);
    for (int n = 0; n < kNotes; ++n) {
        const double level = rms(player.recorded[0], player.noteOn[n] + settle, player.noteOff[n]);
        std::printf("note %d (%d): rms %g\n", n + 1, kPitches[n], level);
        const bool sounds = level > kSoundingRms;
        if (sounds != (pattern[std::size_t(n)] == 's')) {
            std::printf("FAILED: note %d is %s\n", n + 1, sounds ? "not silent" : "silent");
            right = false;
        }
    }
    if (player.recorded[0] != player.recorded[1]) {
        std::printf("FAILED: the two outputs differ\n");
        right = false;
    }
    return right ? 0 : 1;
}
