// The standalone program as a musician runs it: a JACK server with the dummy back end, talvo as a
// client of it, a probe that plays phrases into talvo's MIDI input and records both outputs.
// Every recording must equal the same events rendered through talvo.so in our host at the same
// frames, with the same period as blocks.
#include "jack_rig.h"

#include "host/host.h"
#include "params/param_id.h"
#include "presets/presets.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/poll_until.h"

#include <gtest/gtest.h>

#include "tests/support/x11_host_window.h" // after gtest: Xlib defines None and Bool as macros

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

using jack_rig::Child;
using jack_rig::MidiMessage;
using jack_rig::Probe;
using jack_rig::Server;

// The tests that record start their server at this rate too, so multiplying seconds by it gives
// frames of the recording.
constexpr float kRate = 48000.0f;
constexpr double kAsleep = 2.0; // seconds after a phrase's last note: the voice has gone to sleep
// Seconds any wait for talvo may take: only a bound on a hang, far beyond what a loaded machine
// needs.
constexpr double kPatience = 60.0;

MidiMessage on(double t, int note, int velocity = 100) {
    return {t, {0x90, std::uint8_t(note), std::uint8_t(velocity)}, 3};
}
MidiMessage off(double t, int note) {
    return {t, {0x80, std::uint8_t(note), 0}, 3};
}
MidiMessage controller(double t, int number, int value) {
    return {t, {0xB0, std::uint8_t(number), std::uint8_t(value)}, 3};
}
// The 14 bits go out as two 7-bit halves, low half first. The centre 0x2000 becomes 0, 64, and the
// 0x2800 used below becomes 0, 80.
MidiMessage bend(double t, int value) {
    return {t, {0xE0, std::uint8_t(value & 0x7F), std::uint8_t(value >> 7)}, 3};
}
// A program change has one data byte, so the size is 2 and the third byte is only filler.
MidiMessage programChange(double t, int program) {
    return {t, {0xC0, std::uint8_t(program), 0}, 2};
}

// What the reference renders: MIDI, program changes and parameter changes at frames of the
// recording.
struct Change {
    // Counted from the first recorded frame, not on the server's clock as in ScheduledMidi.
    std::int64_t frame;
    enum class Kind { midi, program, parameter } kind;
    std::uint8_t bytes[3];
    std::int32_t number; // program or parameter
    float value;
};

// Turns what the probe has scheduled so far, over all its phrases, into frames of the recording.
// Program changes get their own kind because renderReference must split a period at them, while
// other messages go to the plugin as events.
std::vector<Change> midiChanges(const Probe& probe, std::uint64_t recordStart) {
    std::vector<Change> changes;
    for (const jack_rig::ScheduledMidi& m : probe.scheduled()) {
        const auto frame = std::int64_t(m.frame - recordStart);
        if ((m.bytes[0] & 0xF0) == 0xC0)
            changes.push_back({frame, Change::Kind::program, {}, m.bytes[1], 0.0f});
        else
            changes.push_back(
                {frame, Change::Kind::midi, {m.bytes[0], m.bytes[1], m.bytes[2]}, 0, 0.0f});
    }
    return changes;
}

// A change made between phrases: on the period boundary before the phrase starting at `base`.
Change betweenPhrases(std::uint64_t base, std::uint64_t recordStart, int period, Change change) {
    // The integer division rounds down to a period start: a phrase 100000 frames in, with a period
    // of 256, gives 390 * 256 = 99840. The test can't know the period in which talvo really made
    // the change, so it has to fall while the voice sleeps, hence the kAsleep wait before it.
    change.frame =
        std::int64_t((base - recordStart) / std::uint64_t(period) * std::uint64_t(period));
    return change;
}

// Plays the changes through the plugin library in blocks of `period` and returns `frames`
// interleaved stereo frames. `setUp` runs after start and before the first block, and must bring
// the plugin to the state talvo had when the recording began. The changes are taken by value
// because they are sorted here.
std::vector<float> renderReference(std::vector<Change> changes, std::size_t frames, int period,
                                   const std::function<void(host::Plugin&)>& setUp) {
    std::string error;
    auto plugin = host::Plugin::create(test_support::pluginLibrary(), host::HostConfig{}, error);
    // ASSERT_TRUE can't be used in a function that returns a value. The empty result then fails
    // the size check in expectSameSound.
    EXPECT_TRUE(plugin) << error;
    if (!plugin)
        return {};
    plugin->start(kRate, period);
    setUp(*plugin);
    // At equal frames a program or parameter change goes before MIDI. The loop below applies such
    // changes only while they head the list, so one queued behind a note of the same frame would
    // wait for the next piece. The stable sort keeps MIDI messages of one frame in the order they
    // were scheduled.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return a.frame < b.frame ||
               (a.frame == b.frame && a.kind != Change::Kind::midi && b.kind == Change::Kind::midi);
    });
    std::vector<float> out;
    std::vector<float> left(static_cast<std::size_t>(period)),
        right(static_cast<std::size_t>(period));
    host::MidiEvents events;
    std::size_t next = 0;
    // Runs in whole periods, so the last block may reach past `frames`; the surplus is cut off at
    // the end.
    for (std::size_t block = 0; block < frames; block += std::size_t(period)) {
        const auto blockEnd = std::int64_t(block + std::size_t(period));
        auto done = std::int64_t(block);
        // Pieces of the period, split where a program or parameter changes, as the adapter does.
        while (done < blockEnd) {
            // Applies the changes due at the start of this piece. After this loop the next entry
            // is either MIDI or lies later than `done`.
            while (next < changes.size() && changes[next].frame <= done &&
                   changes[next].kind != Change::Kind::midi) {
                const Change& c = changes[next++];
                if (c.kind == Change::Kind::program)
                    plugin->dispatch(vst2::effSetProgram, 0, c.number);
                else
                    plugin->setParameter(c.number, c.value);
            }
            std::int64_t end = blockEnd;
            // The piece ends at the next program or parameter change inside the period. With a
            // period of 1024, a block at 25600 and a change at 26400, the pieces are 800 and 224
            // frames long. MIDI in between doesn't split the block.
            for (std::size_t i = next; i < changes.size() && changes[i].frame < blockEnd; ++i)
                if (changes[i].kind != Change::Kind::midi && changes[i].frame > done) {
                    end = changes[i].frame;
                    break;
                }
            events.clear();
            // An event exactly at `end` is left for the next piece, so it is played after the
            // change that made the split.
            while (next < changes.size() && changes[next].frame < end &&
                   changes[next].kind == Change::Kind::midi) {
                const Change& c = changes[next++];
                // Offsets count from the start of the piece, not of the period: frame 26500 in a
                // piece that starts at 26400 becomes 100. An event older than the piece is moved
                // to its first frame instead of getting a negative offset.
                events.add(vst2::VstInt32(std::max<std::int64_t>(c.frame, done) - done), c.bytes[0],
                           c.bytes[1], c.bytes[2]);
            }
            if (events.size() > 0)
                plugin->processEvents(events.get());
            float* outputs[2] = {left.data(), right.data()};
            // The events had to be handed over first, since they belong to the frames rendered by
            // this call. Only the first `end - done` samples of the two buffers are then valid.
            plugin->processReplacing(nullptr, outputs, vst2::VstInt32(end - done));
            for (std::int64_t i = 0; i < end - done; ++i) {
                out.push_back(left[std::size_t(i)]);
                out.push_back(right[std::size_t(i)]);
            }
            done = end;
        }
    }
    // Drops the surplus of the last block: 1000 frames at a period of 256 are rendered as 1024.
    out.resize(frames * 2);
    return out;
}

// The fatal assertions leave only this helper, so the calling test goes on after a mismatch.
void expectSameSound(const std::vector<float>& expected, const std::vector<float>& recorded) {
    ASSERT_EQ(expected.size(), recorded.size());
    double energy = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Samples are interleaved, so index 7 is reported as frame 3, right.
        ASSERT_NEAR(expected[i], recorded[i], 1e-6f)
            << "frame " << i / 2 << (i % 2 ? " right" : " left");
        energy += double(recorded[i]) * recorded[i];
    }
    // Two silent signals would also match sample by sample; this demands that something was really
    // played.
    EXPECT_GT(energy, 1.0);
}

// Level of the left channel alone over a stretch of the recording. The stretch is clipped to the
// frames that exist and the mean is taken over those, so from -10 with 100 frames it measures 90.
// With no frame left the result is 0 rather than a division by zero.
double rms(const std::vector<float>& interleaved, std::int64_t from, std::int64_t frames) {
    double sum = 0.0;
    std::int64_t count = 0;
    for (std::int64_t f = std::max<std::int64_t>(from, 0);
         f < from + frames && std::size_t(2 * f) < interleaved.size(); ++f, ++count)
        sum += double(interleaved[std::size_t(2 * f)]) * interleaved[std::size_t(2 * f)];
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

// Every note-on of the phrase is heard in the 100 ms after it.
void expectEveryNoteSounds(const std::vector<Change>& changes, const std::vector<float>& sound) {
    for (const Change& c : changes) {
        // A note-on with velocity 0 means note-off in MIDI, so no sound is expected from it.
        if (c.kind == Change::Kind::midi && (c.bytes[0] & 0xF0) == 0x90 && c.bytes[2] > 0) {
            EXPECT_GT(rms(sound, c.frame, std::int64_t(kRate / 10)), 0.01)
                << "note " << int(c.bytes[1]) << " at frame " << c.frame;
        }
    }
}

// A bank that can't be decoded is a non-fatal failure, and the caller still gets a BankFile. Check
// the number of programs before indexing into the result.
render::BankFile readBank(const std::string& path) {
    const std::string bytes = jack_rig::readFile(path);
    render::BankFile bank;
    std::string error;
    EXPECT_TRUE(render::decodeBank(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size(), bank, error))
        << path << ": " << error;
    return bank;
}

void writeBank(const std::string& path, const render::BankFile& bank) {
    const std::vector<std::uint8_t> bytes = render::encodeBank(bank);
    jack_rig::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// The factory bank as talvo.so holds it.
render::BankFile factoryBank() {
    render::BankFile bank;
    std::string error;
    auto plugin = host::Plugin::create(test_support::pluginLibrary(), host::HostConfig{}, error);
    EXPECT_TRUE(plugin) << error;
    if (!plugin)
        return bank;
    plugin->start(kRate, 256);
    bank.pluginId = plugin->effect()->uniqueID;
    bank.pluginVersion = plugin->effect()->version;
    for (int p = 0; p < 64; ++p) {
        plugin->dispatch(vst2::effSetProgram, 0, p);
        render::PresetProgram program;
        program.name = plugin->programName();
        for (int i = 0; i < talvo::kNumParameters; ++i)
            program.values.push_back(plugin->getParameter(i));
        bank.programs.push_back(program);
    }
    return bank;
}

// One run of talvo against a server of its own.
class StandaloneTest : public ::testing::Test {
protected:
    // Each test gets an empty configuration folder. startTalvo passes it as XDG_CONFIG_HOME, which
    // makes statePath_ the file talvo loads and saves.
    void SetUp() override {
        config_ = jack_rig::temporaryFolder();
        ASSERT_FALSE(config_.empty());
        statePath_ = config_ + "/talvo/state.fxb";
    }
    void TearDown() override {
        // The error file lies inside the folder removed below, so it has to be printed first. Only
        // the latest run's file is shown.
        if (HasFailure() && !stderrPath_.empty())
            std::printf("talvo's standard error:\n%s\n", jack_rig::readFile(stderrPath_).c_str());
        std::system(("rm -rf '" + config_ + "'").c_str());
    }

    // With an ALSA configuration of no devices unless the test gives one.
    bool startTalvo(Child& talvo, const Server& server, std::vector<std::string> args,
                    bool window = false, std::string alsaConfig = "") {
        args.insert(args.begin(), {TALVO_STANDALONE_PATH, "--name", talvoName_});
        if (!window)
            args.push_back("--no-gui");
        if (alsaConfig.empty())
            alsaConfig = jack_rig::writeEmptyAlsaConfig(config_);
        stderrPath_ = config_ + "/stderr-" + std::to_string(++runs_) + ".txt";
        return talvo.start(args,
                           {"XDG_CONFIG_HOME=" + config_, "JACK_DEFAULT_SERVER=" + server.name(),
                            "ALSA_CONFIG_PATH=" + alsaConfig},
                           stderrPath_);
    }
    std::string talvoErrors() const { return jack_rig::readFile(stderrPath_); }

    // talvo's JACK client, named for this test process (see jack_rig::uniqueClientName).
    const std::string talvoName_ = jack_rig::uniqueClientName("talvo");
    std::string config_, statePath_, stderrPath_;
    int runs_ = 0;
};

// Three phrases with a program change between them, one by step and one by name. The reference
// gets the same notes and changes, so a note at a wrong frame or a wrongly handled controller
// shows up as a differing sample.
TEST_F(StandaloneTest, PlaysLikeThePluginFileThroughNotesProgramKeysAndAllNotesOff) {
    Server server(48000, 256);
    ASSERT_TRUE(server.ready()) << server.problem();
    Child talvo;
    ASSERT_TRUE(startTalvo(talvo, server, {"--program", "80ssaw 2"}));
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 2 \"80ssaw 2\"") << talvoErrors();
    // The leads, phrases and tails below add up to about 7.9 seconds; the rest is room for talvo's
    // answers, which are recorded over as well.
    Probe probe(12.0);
    ASSERT_TRUE(probe.ok()) << probe.problem();
    ASSERT_TRUE(probe.connectTo(talvoName_)) << probe.problem();
    probe.arm();
    // Must come before the first play(), because this frame is the zero point for the reference
    // and a phrase has to lie wholly inside the recording.
    const std::uint64_t start = probe.recordStart();
    ASSERT_TRUE(probe.ok()) << probe.problem();

    // A phrase with legato, bend and the wheel, ending on a note that only controller 123 stops.
    const std::uint64_t first = probe.play(
        {on(0.0, 48), off(0.25, 48), on(0.3, 55, 80), bend(0.35, 0x2800), controller(0.4, 1, 64),
         on(0.5, 60), off(0.7, 55), off(0.8, 60), bend(0.85, 0x2000), controller(0.86, 1, 0),
         on(0.9, 52, 127), controller(1.1, 123, 0)});
    probe.waitPlayed(kAsleep);
    talvo.write("n\n"); // the same step as the window's next button and Page Down
    // The printed line confirms the step before the next phrase is scheduled. Without this wait
    // the phrase could begin on the old program.
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 3 \"BackgroundBass\"");
    const std::uint64_t second =
        probe.play({on(0.0, 45), off(0.3, 45), on(0.35, 57), off(0.6, 57)});
    probe.waitPlayed(kAsleep);
    // Names are matched without regard to case: this one selects "SawLead 1".
    talvo.write("sawlead 1\n");
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 41 \"SawLead 1\"");
    const std::uint64_t third = probe.play({on(0.0, 64), off(0.4, 64)});
    probe.waitPlayed(1.0);

    talvo.signal(SIGTERM);
    EXPECT_EQ(talvo.wait(kPatience), 0) << talvoErrors();
    EXPECT_FALSE(probe.late());
    EXPECT_TRUE(probe.ok()) << probe.problem();
    const std::vector<float> recorded = probe.recording();

    std::vector<Change> changes = midiChanges(probe, start);
    // The period passed here and to renderReference has to be the server's, or the blocks of the
    // two renderings no longer line up.
    changes.push_back(betweenPhrases(second, start, 256, {0, Change::Kind::program, {}, 3, 0}));
    changes.push_back(betweenPhrases(third, start, 256, {0, Change::Kind::program, {}, 41, 0}));
    // Stands for the --program option talvo was started with.
    const auto expected = renderReference(changes, recorded.size() / 2, 256, [](host::Plugin& p) {
        p.dispatch(vst2::effSetProgram, 0, 2);
    });
    expectSameSound(expected, recorded);
    expectEveryNoteSounds(changes, recorded);
    // Controller 123 ends the held note: half a second later it has faded far below its level.
    const auto stopFrame = std::int64_t(first - start) + std::int64_t(1.1 * kRate);
    // Compares the 100 ms before the controller with 100 ms starting half a second after it, and
    // asks for a drop of at least 40 dB. The second phrase starts more than two seconds after the
    // controller, so it can't reach into the later window.
    EXPECT_LT(rms(recorded, stopFrame + std::int64_t(kRate / 2), 4800),
              0.01 * rms(recorded, stopFrame - 4800, 4800));

    // The state is saved on the signal: the current program and the whole bank.
    ASSERT_TRUE(jack_rig::fileExists(statePath_)) << talvoErrors();
    const render::BankFile saved = readBank(statePath_);
    EXPECT_EQ(saved.currentProgram, 41);
    ASSERT_EQ(saved.programs.size(), 64u);
    EXPECT_EQ(saved.programs[3].name, "BackgroundBass");
}

TEST_F(StandaloneTest, RestoresItsStateFollowsMidiProgramChangesAndANewPeriodSize) {
    // A saved bank in which program 9 is renamed and changed, and current.
    render::BankFile bank = factoryBank();
    ASSERT_EQ(bank.programs.size(), 64u);
    bank.programs[9].name = "My Bass";
    bank.programs[9].values[talvo::kCutoffFrequency] = 0.2f; // darker
    bank.programs[9].values[talvo::kVolume] = 0.9f;
    bank.currentProgram = 9;
    ASSERT_EQ(std::system(("mkdir -p '" + config_ + "/talvo'").c_str()), 0);
    writeBank(statePath_, bank);

    Server server(48000, 256);
    ASSERT_TRUE(server.ready()) << server.problem();
    Child talvo;
    ASSERT_TRUE(startTalvo(talvo, server, {}));
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 9 \"My Bass\"") << talvoErrors();
    Probe probe(8.0);
    ASSERT_TRUE(probe.ok()) << probe.problem();
    ASSERT_TRUE(probe.connectTo(talvoName_)) << probe.problem();
    // A new period size while talvo runs, before the recording.
    ASSERT_EQ(jack_set_buffer_size(probe.recorderClient(), 1024), 0);
    for (const double end = jack_rig::nowSeconds() + kPatience;
         jack_get_buffer_size(probe.recorderClient()) != 1024u && jack_rig::nowSeconds() < end;)
        jack_rig::sleepSeconds(0.01);
    ASSERT_EQ(jack_get_buffer_size(probe.recorderClient()), 1024u);
    probe.arm();
    const std::uint64_t start = probe.recordStart();
    ASSERT_TRUE(probe.ok()) << probe.problem();
    // A MIDI program change in the middle of a held note.
    probe.play({on(0.0, 40), off(0.3, 40), on(0.4, 47), programChange(0.55, 7), off(0.8, 47),
                on(0.9, 52), off(1.2, 52)});
    probe.waitPlayed(1.0);
    ASSERT_EQ(talvo.waitForLine("program ", kPatience).rfind("program 7 ", 0), 0u);
    talvo.write("p\n");
    ASSERT_EQ(talvo.waitForLine("program ", kPatience).rfind("program 6 ", 0), 0u);
    talvo.signal(SIGINT);
    EXPECT_EQ(talvo.wait(kPatience), 0) << talvoErrors();
    EXPECT_TRUE(probe.ok()) << probe.problem();

    const std::vector<float> recorded = probe.recording();
    const std::vector<Change> changes = midiChanges(probe, start);
    const auto expected = renderReference(changes, recorded.size() / 2, 1024, [&](host::Plugin& p) {
        p.dispatch(vst2::effSetProgram, 0, 9);
        for (int i = 0; i < talvo::kNumParameters; ++i)
            p.setParameter(i, bank.programs[9].values[std::size_t(i)]);
    });
    expectSameSound(expected, recorded);
    expectEveryNoteSounds(changes, recorded);

    const render::BankFile saved = readBank(statePath_);
    EXPECT_EQ(saved.currentProgram, 6);
    ASSERT_EQ(saved.programs.size(), 64u);
    EXPECT_EQ(saved.programs[9].name, "My Bass");
    EXPECT_FLOAT_EQ(saved.programs[9].values[talvo::kCutoffFrequency], 0.2f);
}

// The damaged file must survive three things: a mere listing, a normal start that falls back to
// the factory bank, and the save at the end.
TEST_F(StandaloneTest, SetsADamagedStateAsideConnectsAndSavesWhenTheServerGoesAway) {
    ASSERT_EQ(std::system(("mkdir -p '" + config_ + "/talvo'").c_str()), 0);
    // The length is given because the text contains zero bytes; without it the string would end
    // after four characters.
    const std::string damaged = std::string("CcnK\0\0\0\x10", 8) + "FxBk and then nothing";
    jack_rig::writeFile(statePath_, damaged);

    // Listing reports it and leaves it in place.
    {
        Child list;
        Server none;
        ASSERT_TRUE(none.ready()) << none.problem();
        ASSERT_TRUE(startTalvo(list, none, {"--list-programs"}));
        EXPECT_EQ(list.wait(kPatience), 0);
        EXPECT_NE(talvoErrors().find("damaged"), std::string::npos) << talvoErrors();
        EXPECT_EQ(jack_rig::readFile(statePath_), damaged);
    }

    Server server(48000, 256);
    ASSERT_TRUE(server.ready()) << server.problem();
    Child talvo;
    ASSERT_TRUE(startTalvo(talvo, server, {"--connect"}));
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 0 \"80sPwmBass\"")
        << talvoErrors();
    // The error file is read right after the program line has arrived, so talvo has to report the
    // damage and its connections before it prints that line.
    EXPECT_NE(talvoErrors().find("is damaged"), std::string::npos) << talvoErrors();
    EXPECT_NE(talvoErrors().find(talvoName_ + ":out_left -> system:playback_1"), std::string::npos)
        << talvoErrors();
    EXPECT_NE(talvoErrors().find(talvoName_ + ":out_right -> system:playback_2"), std::string::npos)
        << talvoErrors();
    EXPECT_EQ(jack_rig::readFile(statePath_ + ".damaged"), damaged);
    // Nothing takes the old name until talvo saves, so the file found there at the end is a new
    // one.
    EXPECT_FALSE(jack_rig::fileExists(statePath_));
    talvo.write("n\n");
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 1 \"80ssaw 1\"");

    // talvo gets no signal here. Losing the server must end it with status 1 instead of 0, but
    // still with its state saved, including the step to program 1.
    server.stop();
    EXPECT_EQ(talvo.wait(kPatience), 1);
    EXPECT_NE(talvoErrors().find("JACK server went away"), std::string::npos) << talvoErrors();
    EXPECT_EQ(readBank(statePath_).currentProgram, 1);
    EXPECT_EQ(jack_rig::readFile(statePath_ + ".damaged"), damaged);
}

// Each --factory run that saves keeps the state it replaces under a name of its own: after two,
// the user's bank is still there as .old and the first run's bank as .old-2.
TEST_F(StandaloneTest, EveryFactoryRunKeepsTheStateItReplaces) {
    ASSERT_EQ(std::system(("mkdir -p '" + config_ + "/talvo'").c_str()), 0);
    const std::string own = "the user's own bank";
    jack_rig::writeFile(statePath_, own);
    Server server(48000, 256);
    ASSERT_TRUE(server.ready()) << server.problem();
    for (int run = 1; run <= 2; ++run) {
        Child talvo;
        ASSERT_TRUE(startTalvo(talvo, server, {"--factory"}));
        ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 0 \"80sPwmBass\"")
            << talvoErrors();
        for (int step = 0; step < run; ++step) {
            talvo.write("n\n");
            ASSERT_EQ(talvo.waitForLine("program ", kPatience).rfind("program ", 0), 0u);
        }
        talvo.signal(SIGINT);
        EXPECT_EQ(talvo.wait(kPatience), 0) << talvoErrors();
        const std::string kept = statePath_ + (run == 1 ? ".old" : ".old-2");
        EXPECT_NE(talvoErrors().find("kept the state before --factory as " + kept),
                  std::string::npos)
            << talvoErrors();
        EXPECT_EQ(readBank(statePath_).currentProgram, run);
    }
    EXPECT_EQ(jack_rig::readFile(statePath_ + ".old"), own);
    EXPECT_EQ(readBank(statePath_ + ".old-2").currentProgram, 1);
}

TEST_F(StandaloneTest, ListsTheSavedOrTheFactoryBankAndExplainsAMissingServer) {
    render::BankFile bank;
    ASSERT_EQ(std::system(("mkdir -p '" + config_ + "/talvo'").c_str()), 0);
    {
        Server server;
        ASSERT_TRUE(server.ready()) << server.problem();
        Child talvo;
        ASSERT_TRUE(startTalvo(talvo, server, {"--program", "12"}));
        ASSERT_EQ(talvo.waitForLine("program 12 ", kPatience).empty(), false) << talvoErrors();
        talvo.signal(SIGTERM);
        ASSERT_EQ(talvo.wait(kPatience), 0);
        bank = readBank(statePath_);
    }
    ASSERT_EQ(bank.programs.size(), 64u);
    bank.programs[20].name = "Renamed";
    writeBank(statePath_, bank);

    struct Case {
        std::vector<std::string> args;
        const char* expected;
        int status;
    } cases[] = {
        {{"--list-programs"}, " 20  Renamed", 0},
        {{"--list-programs"}, "* 12  ", 0},
        {{"--list-programs", "--factory"}, "*  0  80sPwmBass", 0},
        {{"--list-programs", "--program", "renamed"}, "* 20  Renamed", 0},
        {{"--program", "sawlaed"}, "did you mean \"SawLead 1\" (program 41)", 2},
        {{"--program", "64"}, "has no program 64", 2},
        {{"--bogus"}, "unknown option", 2},
        {{"--prgoram", "3"}, "did you mean --program?", 2},
        {{"--audio", "pulse"}, "--audio takes auto, jack or alsa", 2},
        {{"--period", "8"}, "--period takes 16 to 8192 frames", 2},
        {{"--scale", "130"}, "--scale takes 100, 125, 150, 175 or 200 (percent)", 2},
        {{"--scale", "1.5"}, "--scale takes 100, 125, 150, 175 or 200 (percent)", 2},
        {{"--audio", "jack", "--device", "hw:1"}, "--device and --period are for ALSA", 2},
        {{"--version"}, "talvo " TALVO_VERSION, 0},
        {{"--audio", "jack"}, "no JACK server is running. Start one", 1},
        // No server, and no ALSA device either (the configuration defines none).
        {{},
         "no sound: no JACK server is running, and the ALSA device \"default\" could not "
         "be opened: there is no such device",
         1},
        {{"--audio", "alsa", "--device", "hw:7"},
         "the ALSA device \"hw:7\" could not be opened",
         1},
    };
    Server none; // named, then stopped: no server of that name runs
    none.stop();
    for (const Case& c : cases) {
        Child talvo;
        ASSERT_TRUE(startTalvo(talvo, none, c.args));
        EXPECT_EQ(talvo.wait(kPatience), c.status) << c.expected;
        std::string output;
        for (const std::string& line : talvo.lines())
            output += line + "\n";
        output += talvoErrors();
        EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    }
    EXPECT_EQ(readBank(statePath_).programs[20].name, "Renamed") << "listing changes nothing";
}

TEST_F(StandaloneTest, RemembersItsTuningUntilTuningNone) {
    const std::string scale = config_ + "/nineteen.scl";
    const std::string tuningPath = config_ + "/talvo/state.tuning";
    jack_rig::writeFile(scale, "Nineteen\n3\n63.158\n126.316\n2/1\n");
    jack_rig::writeFile(config_ + "/bad.scl", "bad\n2\n100.0\n0/1\n");
    struct Case {
        std::vector<std::string> args;
        const char* expected; // on standard error
        int status;
        bool remembered; // state.tuning afterwards holds the scale
    } cases[] = {
        {{"--tuning", scale}, "", 0, true},
        {{}, "playing in the remembered tuning \"Nineteen\"", 0, true},
        {{"--tuning", config_ + "/bad.scl"},
         "bad.scl: line 4: the ratio \"0/1\" has a zero",
         2,
         true},
        {{"--keymap", scale}, "a keyboard map needs --tuning FILE.scl", 2, true},
        {{"--tuning", "none"}, "", 0, false},
        {{}, "", 0, false},
    };
    Server none;
    none.stop();
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--list-programs");
        Child talvo;
        ASSERT_TRUE(startTalvo(talvo, none, args));
        EXPECT_EQ(talvo.wait(kPatience), c.status) << c.expected;
        EXPECT_NE(talvoErrors().find(c.expected), std::string::npos) << talvoErrors();
        EXPECT_EQ(jack_rig::readFile(tuningPath),
                  c.remembered ? "Nineteen\n3\n63.158\n126.316\n2/1\n" : "")
            << c.expected;
    }
    // A damaged remembered tuning is reported and left alone; the run plays untuned.
    jack_rig::writeFile(tuningPath, "damaged\n");
    Child talvo;
    ASSERT_TRUE(startTalvo(talvo, none, {"--list-programs"}));
    EXPECT_EQ(talvo.wait(kPatience), 0);
    EXPECT_NE(talvoErrors().find("state.tuning: the scale: line 2: the file ends before the note "
                                 "count; playing in equal temperament"),
              std::string::npos)
        << talvoErrors();
    EXPECT_EQ(jack_rig::readFile(tuningPath), "damaged\n");
}

// --- The window, on the display the test runs under (a private Xvfb).

std::string run(const std::string& command) {
    std::string output;
    // If the command can't be started the result is empty, and its exit status is dropped, so
    // callers judge by the text alone.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    // The result is compared with plain strings and pasted into further commands, where a trailing
    // newline would get in the way.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// Asks the window to close as a window manager does when its close button is pressed.
void requestClose(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // With an empty event mask the X server delivers the event to the client that created the
    // window, which is talvo.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Closing the connection also flushes it; the event could otherwise stay in the local queue
    // and never be sent.
    XCloseDisplay(display);
}

TEST_F(StandaloneTest, WindowHoldsThePanelAndTheStripAndAClickChangesTheSound) {
    if (!std::getenv("TALVO_PRIVATE_DISPLAY") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs on a private display (ctest's standalone_window)";
    Server server(48000, 256);
    ASSERT_TRUE(server.ready()) << server.problem();
    Child talvo;
    ASSERT_TRUE(startTalvo(talvo, server, {"--program", "0"}, true));
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 0 \"80sPwmBass\"")
        << talvoErrors();
    const std::string id = run("xdotool search --sync --name '^80sPwmBass - Talvo$' | head -1");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(run("xdotool getwindowgeometry " + id).find("Geometry: 640x678"), std::string::npos);

    // Page Down over the panel, then the strip's previous button.
    run("xdotool mousemove --window " + id + " 320 300 key Page_Down");
    EXPECT_EQ(talvo.waitForLine("program ", kPatience), "program 1 \"80ssaw 1\"");
    EXPECT_EQ(run("xdotool getwindowname " + id), "80ssaw 1 - Talvo");
    run("xdotool mousemove --window " + id + " 14 12 click 1");
    EXPECT_EQ(talvo.waitForLine("program ", kPatience), "program 0 \"80sPwmBass\"");

    Probe probe(8.0);
    ASSERT_TRUE(probe.ok()) << probe.problem();
    ASSERT_TRUE(probe.connectTo(talvoName_)) << probe.problem();
    probe.arm();
    const std::uint64_t start = probe.recordStart();
    ASSERT_TRUE(probe.ok()) << probe.problem();
    const std::vector<MidiMessage> phrase = {on(0.0, 45), off(0.4, 45), on(0.5, 52), off(0.9, 52)};
    probe.play(phrase);
    probe.waitPlayed(kAsleep);
    // The mixer's "Osc 1" switch, below the strip's 42 pixels. Its face is drawn once
    // the plug-in has taken the change: lit above 200 of red, dark below 100.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const Window window = std::stoul(id);
    const auto red = [&] { return test_support::screenRed(display, window, 250, 282); };
    const std::function<bool()> lit = [&] { return red() > 200; };
    const std::function<bool()> dark = [&] { return red() >= 0 && red() < 100; };
    EXPECT_TRUE(test_support::pollUntil([] {}, [&] { return lit() || dark(); }))
        << "the Osc 1 face is neither lit nor dark";
    const bool wasLit = lit();
    run("xdotool mousemove --window " + id + " 244 282 click 1");
    EXPECT_TRUE(test_support::pollUntil([] {}, wasLit ? dark : lit))
        << "the Osc 1 face did not change";
    XCloseDisplay(display);
    const std::uint64_t second = probe.play(phrase);
    probe.waitPlayed(1.0);
    const std::vector<float> recorded = probe.recording();

    float oscillatorOn = 0.0f;
    std::vector<Change> changes = midiChanges(probe, start);
    const auto expected = renderReference(changes, recorded.size() / 2, 256, [&](host::Plugin& p) {
        p.dispatch(vst2::effSetProgram, 0, 0);
        oscillatorOn = p.getParameter(talvo::kOsc1OnOff);
    });
    changes.push_back(
        betweenPhrases(second, start, 256,
                       {0, Change::Kind::parameter, {}, talvo::kOsc1OnOff, 1.0f - oscillatorOn}));
    const auto clicked = renderReference(changes, recorded.size() / 2, 256, [](host::Plugin& p) {
        p.dispatch(vst2::effSetProgram, 0, 0);
    });
    expectSameSound(clicked, recorded);
    // The first phrase is the program as it was; the second differs from it.
    const auto split = std::size_t(second - start) * 2;
    double difference = 0.0;
    for (std::size_t i = split; i < recorded.size(); ++i)
        difference = std::max(difference, double(std::fabs(recorded[i] - expected[i])));
    EXPECT_GT(difference, 0.05);

    requestClose(std::stoul(id));
    EXPECT_EQ(talvo.wait(kPatience), 0) << talvoErrors();
    const render::BankFile saved = readBank(statePath_);
    ASSERT_EQ(saved.programs.size(), 64u);
    EXPECT_FLOAT_EQ(saved.programs[0].values[talvo::kOsc1OnOff], 1.0f - oscillatorOn);
}

// --- The computer keyboard and the ALSA path, on the private display.

// The left channel's fundamental over `frames` frames from `from`: the shortest lag at which the
// signal nearly matches itself as well as at its best (normalised autocorrelation), refined
// between its neighbours.
double fundamental(const std::vector<float>& interleaved, std::size_t from, std::size_t frames) {
    const std::size_t shortest = std::size_t(kRate / 2000), longest = std::size_t(kRate / 40);
    if ((from + frames + longest) * 2 > interleaved.size())
        return 0.0;
    auto x = [&](std::size_t i) { return double(interleaved[2 * (from + i)]); };
    std::vector<double> match(longest + 2, 0.0);
    for (std::size_t lag = shortest; lag <= longest + 1; ++lag) {
        double product = 0.0, a = 0.0, b = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            product += x(i) * x(i + lag);
            a += x(i) * x(i);
            b += x(i + lag) * x(i + lag);
        }
        match[lag] = a > 0.0 && b > 0.0 ? product / std::sqrt(a * b) : 0.0;
    }
    const double best = *std::max_element(match.begin(), match.end());
    for (std::size_t lag = shortest + 1; lag <= longest; ++lag) {
        if (match[lag] < 0.9 * best || match[lag] < match[lag - 1] || match[lag] < match[lag + 1])
            continue;
        const double below = match[lag - 1], at = match[lag], above = match[lag + 1];
        const double curve = below - 2.0 * at + above;
        const double shift = curve < 0.0 ? 0.5 * (below - above) / curve : 0.0;
        return kRate / (double(lag) + shift);
    }
    return 0.0;
}

double noteFrequency(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// The sounding stretches of a recording: [start, end) frames, split where the left channel stays
// below -80 dBFS for 50 ms.
std::vector<std::pair<std::size_t, std::size_t>>
soundingStretches(const std::vector<float>& interleaved) {
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    const std::size_t gap = std::size_t(kRate / 20);
    std::size_t quiet = gap;
    for (std::size_t f = 0; f < interleaved.size() / 2; ++f) {
        if (std::fabs(interleaved[2 * f]) > 1e-4f) {
            if (quiet >= gap)
                stretches.push_back({f, f + 1});
            stretches.back().second = f + 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return stretches;
}

TEST_F(StandaloneTest, WindowKeysPlayTheirNotesThroughAlsaWithoutAJackServer) {
    if (!std::getenv("TALVO_PRIVATE_DISPLAY") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs on a private display (ctest's standalone_window)";
    // "SingleSquare" (one pulse wave, no LFO) with instant attack and release, so that every
    // note stands apart and has one clear pitch, and a velocity curve that is not flat.
    render::BankFile bank = factoryBank();
    ASSERT_EQ(bank.programs.size(), 64u);
    constexpr int kProgram = 44;
    std::vector<float>& values = bank.programs[kProgram].values;
    values[talvo::kAttack] = 0.0f;
    values[talvo::kRelease] = 0.0f;
    values[talvo::kVelocityCurve] = 1.0f;
    bank.currentProgram = kProgram;
    ASSERT_EQ(std::system(("mkdir -p '" + config_ + "/talvo'").c_str()), 0);
    writeBank(statePath_, bank);

    Server none; // no JACK server of that name runs: auto takes ALSA
    none.stop();
    jack_rig::PacedCapture card(config_, std::uint32_t(kRate));
    ASSERT_TRUE(card.ok()) << card.problem();
    Child talvo;
    ASSERT_TRUE(startTalvo(talvo, none, {"--period", "256"}, true, card.configPath()));
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 44 \"SingleSquare\"")
        << talvoErrors();
    EXPECT_NE(talvoErrors().find("ALSA device \"default\" at 48000 Hz, 256 frames per period, "
                                 "float samples"),
              std::string::npos)
        << talvoErrors();
    // This machine has no ALSA sequencer (/dev/snd/seq), so the MIDI input is tested through
    // JACK above; here talvo must say that it has none, or name its port where there is one.
    EXPECT_NE(talvoErrors().find(jack_rig::fileExists("/dev/snd/seq")
                                     ? "; MIDI in at "
                                     : "no MIDI input: there is no ALSA sequencer"),
              std::string::npos)
        << talvoErrors();
    const std::string id = run("xdotool search --sync --name '^SingleSquare - Talvo$' | head -1");
    ASSERT_FALSE(id.empty());
    run("xdotool mousemove --window " + id + " 320 300"); // over the panel

    // Keys held and let go in the time of a played note; the arrows between them.
    // At the end the on-screen keys' E (the third white key) is held with the mouse, at the
    // octave and velocity reached.
    const struct {
        const char* before; // keys pressed first (octave and velocity)
        const char* key;    // a key, or the mouse
        int note;
    } played[] = {
        {"", "z", 48},          {"", "s", 49}, {"", "comma", 60},        {"", "q", 60},
        {"", "2", 61},          {"", "i", 72}, {"", "bracketright", 79}, {"Right", "z", 60},
        {"Left Left", "m", 47}, {"", "x", 38}, {"Down", "x", 38},        {"", "mouse", 40},
    };
    const std::string onScreenE = std::to_string(640 / 19 * 2 + 20) + " 670";
    for (const auto& p : played) {
        if (*p.before)
            run(std::string("xdotool key ") + p.before);
        const bool mouse = std::string(p.key) == "mouse";
        run(mouse ? "xdotool mousemove --window " + id + " " + onScreenE + " mousedown 1"
                  : std::string("xdotool keydown ") + p.key);
        jack_rig::sleepSeconds(0.35);
        run(mouse ? std::string("xdotool mouseup 1") : std::string("xdotool keyup ") + p.key);
        jack_rig::sleepSeconds(0.35);
    }
    requestClose(std::stoul(id));
    EXPECT_EQ(talvo.wait(kPatience), 0) << talvoErrors();
    ASSERT_TRUE(card.waitClosed(kPatience));
    const std::vector<float> sound = card.floatSamples();

    const auto stretches = soundingStretches(sound);
    ASSERT_EQ(stretches.size(), std::size(played)) << talvoErrors();
    const std::size_t settled = std::size_t(kRate / 20), measured = std::size_t(kRate / 5);
    for (std::size_t n = 0; n < stretches.size(); ++n) {
        const double expected = noteFrequency(played[n].note);
        EXPECT_NEAR(fundamental(sound, stretches[n].first + settled, measured) / expected, 1.0,
                    0.01)
            << "key " << played[n].key << " (note " << played[n].note << ")";
    }

    // The first note, sample for sample as talvo.so plays it from the period it began in.
    const std::size_t begin = stretches[0].first / 256 * 256;
    const std::size_t length = std::size_t(kRate / 4);
    std::vector<float> first(sound.begin() + std::ptrdiff_t(2 * begin),
                             sound.begin() + std::ptrdiff_t(2 * (begin + length)));
    auto asSaved = [&](host::Plugin& p) {
        p.dispatch(vst2::effSetProgram, 0, kProgram);
        for (int i = 0; i < talvo::kNumParameters; ++i)
            p.setParameter(i, values[std::size_t(i)]);
    };
    auto oneNote = [&](int velocity) {
        return renderReference({{0, Change::Kind::midi, {0x90, 38, std::uint8_t(velocity)}, 0, 0}},
                               length, 256, asSaved);
    };
    expectSameSound(
        renderReference({{0, Change::Kind::midi, {0x90, 48, 100}, 0, 0}}, length, 256, asSaved),
        first);

    // Down took the velocity from 100 to 80: the last key's note is as much quieter as talvo.so
    // says.
    const double expectedRatio =
        rms(oneNote(80), 0, std::int64_t(length)) / rms(oneNote(100), 0, std::int64_t(length));
    ASSERT_LT(expectedRatio, 0.95) << "the program answers velocity";
    const std::size_t last = stretches.size() - 2;
    const double ratio =
        rms(sound, std::int64_t(stretches[last].first + settled), std::int64_t(measured)) /
        rms(sound, std::int64_t(stretches[last - 1].first + settled), std::int64_t(measured));
    EXPECT_NEAR(ratio, expectedRatio, 0.02);
}

// The colour of the strip's warnings (#ff8a65) among the pixels of its second line.
int warningPixels(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    int count = 0;
    if (XImage* image = XGetImage(display, window, 0, 24, 640, 16, AllPlanes, ZPixmap)) {
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                count += (XGetPixel(image, x, y) & 0xffffff) == 0xff8a65;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return count;
}

TEST_F(StandaloneTest, WindowOpensWithoutAnyAudioDeviceAndItsStripSaysWhy) {
    if (!std::getenv("TALVO_PRIVATE_DISPLAY") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs on a private display (ctest's standalone_window)";
    Server none;
    none.stop();
    Child talvo;
    ASSERT_TRUE(startTalvo(talvo, none, {"--factory", "--connect"}, true));
    ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 0 \"80sPwmBass\"")
        << talvoErrors();
    const std::string id =
        run("xdotool search --sync --name '^80sPwmBass - Talvo [(]no sound[)]$' | head -1");
    ASSERT_FALSE(id.empty()) << talvoErrors();
    EXPECT_NE(talvoErrors().find("no sound: no JACK server is running, and the ALSA device "
                                 "\"default\" could not be opened: there is no such device"),
              std::string::npos)
        << talvoErrors();
    EXPECT_GT(warningPixels(std::stoul(id)), 50);
    // The window still works: keys that play are harmless, programs still change.
    run("xdotool mousemove --window " + id + " 320 300 key z Right q Page_Down");
    EXPECT_EQ(talvo.waitForLine("program ", kPatience), "program 1 \"80ssaw 1\"");
    EXPECT_EQ(run("xdotool getwindowname " + id), "80ssaw 1 - Talvo (no sound)");
    requestClose(std::stoul(id));
    EXPECT_EQ(talvo.wait(kPatience), 1) << talvoErrors();
}

// --scale 150: the panel at 960 x 870 between the strip and the keys, and the choice kept
// beside the state, where the next run (without --scale) finds it; there the panel's menu
// zooms it back to 100 % and the window follows.
TEST_F(StandaloneTest, WindowZoomedByTheScaleOptionAndRememberedForTheNextRun) {
    if (!std::getenv("TALVO_PRIVATE_DISPLAY") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs on a private display (ctest's standalone_window)";
    Server none;
    none.stop();
    const auto geometry = [](const std::string& id) {
        return run("xdotool getwindowgeometry " + id + " | grep Geometry");
    };
    for (const bool zoomBack : {false, true}) {
        Child talvo;
        std::vector<std::string> args{"--factory"};
        if (!zoomBack)
            args.insert(args.end(), {"--scale", "150"});
        ASSERT_TRUE(startTalvo(talvo, none, args, true));
        ASSERT_EQ(talvo.waitForLine("program ", kPatience), "program 0 \"80sPwmBass\"")
            << talvoErrors();
        const std::string id =
            run("xdotool search --sync --name '^80sPwmBass - Talvo [(]no sound[)]$' | head -1");
        ASSERT_FALSE(id.empty()) << talvoErrors();
        EXPECT_NE(geometry(id).find("960x968"), std::string::npos) // 42 + 870 + 56
            << geometry(id);
        std::ifstream settings(config_ + "/talvo/editor.conf");
        std::string line;
        EXPECT_TRUE(std::getline(settings, line));
        EXPECT_EQ(line, "scale=150");
        if (zoomBack) {
            // The panel's background at (100, 150), 150 % of it below the strip; the menu's
            // unmarked items are filled with red 40, its 100 % item from y 151 of the panel, the
            // 125 % one below.
            Display* display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            const Window shown = std::stoul(id);
            run("xdotool mousemove --window " + id + " 150 267 click 3");
            EXPECT_TRUE(test_support::pollUntil(
                [] {},
                [&] {
                    return std::abs(test_support::screenRed(display, shown, 154, 42 + 260) - 40) <=
                           4;
                }))
                << "no menu on the screen";
            run("xdotool mousemove --window " + id + " 198 282 click 1");
            EXPECT_TRUE(test_support::pollUntil(
                [] {}, [&] { return geometry(id).find("640x678") != std::string::npos; }))
                << geometry(id); // 42 + 580 + 56
            XCloseDisplay(display);
        }
        requestClose(std::stoul(id));
        EXPECT_EQ(talvo.wait(kPatience), 1) << talvoErrors();
    }
    std::ifstream settings(config_ + "/talvo/editor.conf");
    std::string line;
    EXPECT_TRUE(std::getline(settings, line));
    EXPECT_EQ(line, "scale=100");
}

} // namespace
