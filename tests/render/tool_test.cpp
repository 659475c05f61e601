// talvo-render through the built plug-in: renders equal to driving host/ directly, preset round
// trips, and every kind of bad input.
#include "presets/output_file.h"
#include "presets/presets.h"
#include "session.h"
#include "tool_harness.h"

#include "host/host.h"
#include "params/param_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>

using namespace render_test;

namespace {

// The rate the tool is expected to use when no --rate is given; the frame counts in these tests
// rest on it.
constexpr int kRate = 44100;

// A short phrase: 480 ticks per quarter, 120 bpm, then 150 bpm from beat 2; running status,
// a bend, the mod wheel and a velocity-0 note-off. Frames of its events, worked out by hand.
Bytes phrase() {
    TrackBody t;
    t.event(0, {0x90, 57, 100})
        .event(240, {0xB0, 1, 64}) // 0.25 s
        .event(240, {0x80, 57, 0}) // 0.5 s
        .event(0, {0x90, 64, 90})
        .tempo(480, 400000)        // 1.0 s
        .event(120, {0xE0, 0, 80}) // 1.1 s
        .event(0, {0x90, 69, 127}) // legato over 64
        .event(360, {69, 0})       // running status, velocity 0: 1.4 s
        .event(0, {0x80, 64, 0})
        .end();
    return smf(0, 480, {t});
}

// `frame` counts from the start of the song, not of a block. The loop that sends these events
// subtracts the block's start.
struct PlannedEvent {
    std::int64_t frame;
    std::uint8_t status, data1, data2;
};

// At 120 bpm a quarter of 480 ticks lasts 0.5 s, so tick 240 is frame 11025. The tempo changes at
// tick 960, frame 44100; the next 120 ticks last 0.1 s, which gives 44100 + 4410 = 48510, and 360
// more add 13230. The tempo event is not listed because it only moves frames and is not sent to
// the plug-in. The velocity-0 note-on stays a note-on, and events on one frame keep their order in
// the file.
const std::vector<PlannedEvent> kPhraseEvents = {
    {0, 0x90, 57, 100},   {11025, 0xB0, 1, 64},   {22050, 0x80, 57, 0}, {22050, 0x90, 64, 90},
    {48510, 0xE0, 0, 80}, {48510, 0x90, 69, 127}, {61740, 0x90, 69, 0}, {61740, 0x80, 64, 0}};
// Frame of the last event. A render has to include this frame, so the shortest file has kPhraseEnd
// + 1 frames.
constexpr std::int64_t kPhraseEnd = 61740;

// Returns a value, so it can only use EXPECT; a gtest ASSERT needs a void function. Callers must
// therefore check the pointer themselves before using it.
std::unique_ptr<host::Library> openPlugin() {
    std::string error;
    auto library = host::Library::open(TALVO_PLUGIN_PATH, error);
    EXPECT_TRUE(library) << error;
    return library;
}

// An instance of the plug-in started at `rate` under a host block size of `blockSize`; null (with
// the reason reported) when none is made.
std::unique_ptr<host::Plugin> startPlugin(host::Library& library, float rate = 44100.0f,
                                          int blockSize = 512) {
    // Callers declare the library before the plug-in, so at the end of a test the plug-in is
    // destroyed first, while its library is still open.
    std::string error;
    auto plugin = host::Plugin::create(library, host::HostConfig{}, error);
    EXPECT_TRUE(plugin) << error;
    if (plugin)
        plugin->start(rate, blockSize);
    return plugin;
}

// Renders once through the tool and once by hand with the same block size, program, values and
// event frames, then compares sample by sample. It covers event timing, the order of setup and the
// rule for ending the tail together, so a change to any of these in the tool shows up here.
TEST(RenderTool, WavEqualsTheSameNotesDrivenThroughHost) {
    TempFolder folder;
    folder.write("phrase.mid", phrase());
    const int block = 300; // not a divisor of any event frame
    // The program is named in lower case and one parameter by number, which the direct render
    // below repeats as program 41 and kCutoffFrequency. Float output matters: integer samples
    // would be rounded and could not be compared exactly.
    const ToolRun run =
        runTool({"phrase.mid", "--format", "float", "--block", std::to_string(block), "--program",
                 "sawlead 1", "--set", "Q=0.5", "--set", "30=0.4"},
                folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("phrase.wav: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("dBFS"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("realtime"), std::string::npos) << run.output;
    SF_INFO info;
    const std::vector<float> wav = readFloatWav(folder.file("phrase.wav"), info);
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.samplerate, kRate);

    // The same through host/, block by block, with the planned frames.
    auto library = openPlugin();
    ASSERT_TRUE(library);
    auto plugin = startPlugin(*library, float(kRate), block);
    ASSERT_TRUE(plugin);
    plugin->dispatch(vst2::effSetProgram, 0, 41);
    plugin->setParameter(talvo::kQ, 0.5f);
    plugin->setParameter(talvo::kCutoffFrequency, 0.4f);
    std::vector<float> left(block), right(block);
    float* outputs[2] = {left.data(), right.data()};
    host::MidiEvents events;
    std::vector<float> direct;
    std::size_t next = 0;
    // 100 ms, or 4410 frames, of unbroken quiet end the tail.
    const std::int64_t quietNeeded = kRate / 10;
    std::int64_t quiet = 0, length = -1;
    // Runs until the quiet stretch is complete. The bound of 20 s past the last event only stops a
    // sound that never fades from looping forever; `length` then stays -1 and the check after the
    // loop fails.
    for (std::int64_t start = 0; length < 0 && start < kPhraseEnd + 20 * kRate; start += block) {
        events.clear();
        // Takes the events that fall before the end of this block and gives them offsets within
        // it. Frame 11025 falls in the block that starts at 10800, so it is sent with offset 225.
        // `next` is kept across blocks, so no event is sent twice.
        for (; next < kPhraseEvents.size() && kPhraseEvents[next].frame < start + block; ++next) {
            const PlannedEvent& e = kPhraseEvents[next];
            events.add(vst2::VstInt32(e.frame - start), e.status, e.data1, e.data2);
        }
        // Events go in before the audio call because their offsets refer to the block about to be
        // rendered.
        if (events.size() > 0)
            plugin->processEvents(events.get());
        plugin->processReplacing(nullptr, outputs, block);
        for (int i = 0; i < block; ++i) {
            direct.push_back(left[i]);
            direct.push_back(right[i]);
            const std::int64_t frame = start + i;
            // Quiet counts only after the frame of the last event; a pause within the phrase must
            // not end the file.
            if (frame >= kPhraseEnd + 1) {
                const float level = std::max(std::fabs(left[i]), std::fabs(right[i]));
                // -90 dBFS is about 0.0000316 of full scale. The louder channel decides, and a
                // single frame at or above the limit starts the count again.
                quiet = level < std::pow(10.0f, -90.0f / 20.0f) ? quiet + 1 : 0;
                // `length` is a count of frames, hence the + 1. The rest of the block is still
                // appended to `direct`, which is why it is cut to size before the comparison.
                if (quiet == quietNeeded && length < 0)
                    length = frame + 1;
            }
        }
    }
    // The earliest possible end is kPhraseEnd + 4411, when every frame after the last event is
    // quiet, and that passes. A length of -1 does not.
    ASSERT_GT(length, kPhraseEnd + quietNeeded) << "the direct render never fell silent";
    // The file ends exactly where the tail has been below -90 dBFS for 100 ms.
    ASSERT_EQ(info.frames, length);
    direct.resize(std::size_t(length) * 2);
    ASSERT_EQ(wav.size(), direct.size());
    std::size_t differing = 0;
    std::size_t firstDifference = wav.size();
    for (std::size_t i = 0; i < wav.size(); ++i) {
        // The second operand runs only for a differing sample, so it counts the differences and
        // also catches the first one, when the count before it was still 0. Samples are
        // interleaved, so half the index is the frame.
        if (wav[i] != direct[i] && differing++ == 0)
            firstDifference = i;
    }
    EXPECT_EQ(differing, 0u) << "first at frame " << firstDifference / 2;
    // Two silent renders would also be equal, so the start must carry sound. 20000 interleaved
    // samples are 10000 frames, about 0.23 s, which lies inside the first note.
    float peak = 0.0f;
    for (std::size_t i = 0; i < 20000; ++i)
        peak = std::max(peak, std::fabs(wav[i]));
    EXPECT_GT(peak, 0.01f) << "the phrase is audible";
}

TEST(RenderTool, TailLimitAndIntegerFormats) {
    TempFolder folder;
    folder.write("phrase.mid", phrase());
    // "HousePad 1" releases slowly; a tail of 0 s ends the file at the last event.
    ToolRun run = runTool({"phrase.mid", "--program", "HousePad 1", "--tail", "0", "--format", "16",
                           "-o", "cut.wav", "-q"},
                          folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    SF_INFO info;
    // Only the header data in `info` is wanted here. A file that does not open leaves the frame
    // count at 0 and fails the next check.
    readFloatWav(folder.file("cut.wav"), info);
    EXPECT_EQ(info.frames, kPhraseEnd + 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    run = runTool({"phrase.mid", "--tail", "0.05", "--format", "24", "-o", "short.wav"},
                  folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("tail was cut"), std::string::npos) << run.output;
    readFloatWav(folder.file("short.wav"), info);
    // 0.05 s is a twentieth of a second, 2205 frames, added to the 61741 that reach through the
    // last event. The sound has not faded by then, so the summary says that the tail was cut.
    EXPECT_EQ(info.frames, kPhraseEnd + 1 + kRate / 20);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
}

TEST(RenderTool, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    TempFolder folder;
    folder.write("phrase.mid", phrase());
    // A terminal gets the progress bar and a pipe does not, so the same command is run through
    // both helpers and the output compared. The slow release of this program gives the bar a tail
    // to show.
    ToolRun run = runToolOnTerminal({"phrase.mid", "--program", "HousePad 1"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\r[####"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("100%  tail"), std::string::npos) << run.output;
    // The bar is wiped; the last line is the summary.
    const std::size_t summary = run.output.find("phrase.wav: ");
    ASSERT_NE(summary, std::string::npos) << run.output;
    // No '[' may follow the start of the summary, so the bar is not drawn again after it.
    EXPECT_EQ(run.output.find('[', summary), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" dBFS, ", summary), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("x realtime", summary), std::string::npos) << run.output;

    run = runToolOnTerminal({"phrase.mid", "--quiet"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    // On a pipe: the summary alone.
    run = runTool({"phrase.mid"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find('['), std::string::npos) << run.output;
    // rfind with position 0 can only match at the very start, so this asks whether the output
    // begins with the summary. Together with the single newline below it leaves no room for other
    // output.
    EXPECT_EQ(run.output.rfind("phrase.wav: ", 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}

TEST(RenderTool, DemoRendersMusicThatEndsInSilence) {
    TempFolder folder;
    // Without a MIDI file the tool renders its own demo and names the file demo.wav.
    const ToolRun run = runTool({"--format", "float", "--plot", "demo.png"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("note:"), std::string::npos) << "every demo program exists\n"
                                                           << run.output;
    SF_INFO info;
    const std::vector<float> wav = readFloatWav(folder.file("demo.wav"), info);
    ASSERT_EQ(info.channels, 2);
    const double seconds = double(info.frames) / kRate;
    EXPECT_GT(seconds, 28.0);
    EXPECT_LT(seconds, 40.0);
    float peak = 0.0f;
    for (float s : wav) {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(s));
    }
    EXPECT_LT(peak, 1.0f) << "the mix does not clip";
    EXPECT_GT(peak, 0.3f);
    // The last 4410 frames, two samples each, must lie below the level that ends a tail. A demo
    // cut off by a time limit would fail here.
    for (std::size_t i = wav.size() - std::size_t(kRate / 10) * 2; i < wav.size(); ++i)
        ASSERT_LT(std::fabs(wav[i]), std::pow(10.0f, -90.0f / 20.0f)) << "silent at the end";
    // Every second of the piece before the final chord's release carries sound.
    for (int second = 0; second < 30; ++second) {
        double energy = 0.0;
        for (int i = 0; i < kRate * 2; ++i)
            energy += double(wav[std::size_t(second) * kRate * 2 + i]) *
                      wav[std::size_t(second) * kRate * 2 + i];
        EXPECT_GT(std::sqrt(energy / (kRate * 2)), 0.01) << "second " << second;
    }
    const Bytes png = readBytes(folder.file("demo.png"));
    // The size is checked first so that reading the second byte is valid; in a PNG signature that
    // byte is 'P'.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

TEST(RenderTool, ListsAndInfo) {
    TempFolder folder;
    // The star marks the current program, which is 0 when none is chosen.
    ToolRun run = runTool({"--list-programs"}, folder.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("*  0  80sPwmBass\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 63  RandHp\n"), std::string::npos) << run.output;
    // The program and the value are applied before the list is printed: 0.7 is what makes the
    // first line read Pulse.
    run =
        runTool({"--program", "41", "--set", "Osc 1 Waveform=0.7", "--list-params"}, folder.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("    0  Osc 1 Waveform                Pulse\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("    4  Osc 1 Level            dB     "), std::string::npos);
    run = runTool({"--info"}, folder.path());
    ASSERT_EQ(run.status, 0);
    for (const char* line :
         {"effect name:    Talvo\n", "vendor:         Quillfen\n", "unique ID:      'Tlv1'",
          "parameters:     61\n", "programs:       64\n", "outputs:        2\n",
          "VST version:    2100\n", "category:       instrument\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    // A run without a MIDI file would otherwise render the demo, so an empty folder shows that
    // each query stopped before that.
    EXPECT_TRUE(folder.entries().empty()) << "queries write no WAV";
}

// Save, change, load, compare: through the host/ session functions on the built plug-in.
TEST(RenderPresets, ProgramRoundTripThroughThePlugin) {
    TempFolder folder;
    auto library = openPlugin();
    ASSERT_TRUE(library);
    auto plugin = startPlugin(*library);
    ASSERT_TRUE(plugin);
    std::string error;
    // Program 52 is saved, then 3 is made current, so that the test can tell "into the current
    // program" from "into the slot it was saved from".
    plugin->dispatch(vst2::effSetProgram, 0, 52); // "HousePad 1"
    const render::ProgramFile saved = render::captureProgram(*plugin);
    ASSERT_EQ(saved.program.values.size(), 61u);
    EXPECT_EQ(saved.program.name, "HousePad 1");
    EXPECT_EQ(saved.pluginId, 0x546C7631);
    ASSERT_TRUE(render::saveProgramFile(*plugin, folder.file("pad.fxp"), error)) << error;

    plugin->dispatch(vst2::effSetProgram, 0, 3);
    // Alternating 0.1 and 0.9 moves the values well away from the saved ones, and the name is
    // changed as well. Without this, a load that did nothing could pass; the check that follows
    // confirms that the two states really differ.
    for (int i = 0; i < talvo::kVersionPlaceholder; ++i)
        plugin->setParameter(i, i % 2 ? 0.9f : 0.1f);
    // An array, not a literal, because the call takes a pointer to writable memory.
    char name[24] = "changed";
    plugin->dispatch(vst2::effSetProgramName, 0, 0, name);
    ASSERT_NE(render::captureProgram(*plugin).program.values, saved.program.values);

    std::string warning;
    ASSERT_TRUE(render::loadProgramFile(*plugin, folder.file("pad.fxp"), warning, error)) << error;
    // An empty warning means that no value had to be clamped on the way in.
    EXPECT_EQ(warning, "");
    const render::ProgramFile loaded = render::captureProgram(*plugin);
    EXPECT_EQ(loaded.program.name, "HousePad 1");
    for (int i = 0; i < 61; ++i)
        EXPECT_EQ(loaded.program.values[i], saved.program.values[i]) << "parameter " << i;
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 3) << "loads into the current program";
}

TEST(RenderPresets, BankRoundTripThroughThePlugin) {
    TempFolder folder;
    auto library = openPlugin();
    ASSERT_TRUE(library);
    auto plugin = startPlugin(*library);
    ASSERT_TRUE(plugin);
    std::string error;
    // A bank of our own: the factory bank with other names and continuous values.
    render::BankFile bank = render::captureBank(*plugin);
    ASSERT_EQ(bank.programs.size(), 64u);
    for (std::size_t p = 0; p < 64; ++p) {
        bank.programs[p].name = "Mine " + std::to_string(p);
        // Values vary by program and by parameter and stay below 0.8, so nothing is clamped:
        // program 8, parameter 4 gets 1/8 + 0.04 = 0.165. The pattern repeats every seven
        // programs, but the names still tell those apart.
        for (int i : {1, 4, 20, 30, 31, 37, 45})
            bank.programs[p].values[std::size_t(i)] = float(p % 7) / 8.0f + 0.01f * float(i % 5);
    }
    // A number other than 0, so that losing the current program on the way is noticed.
    bank.currentProgram = 9;
    ASSERT_TRUE(render::writeWholeFile(folder.file("mine.fxb"), render::encodeBank(bank), error));

    // A second instance starts from its own state, so what it reports after the load has come from
    // the file and not from the first instance.
    auto fresh = startPlugin(*library);
    ASSERT_TRUE(fresh);
    std::string warning;
    ASSERT_TRUE(render::loadBankFile(*fresh, folder.file("mine.fxb"), warning, error)) << error;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(fresh->dispatch(vst2::effGetProgram), 9);
    // Saving again and decoding the result checks what the plug-in really holds, not just what the
    // loader read.
    ASSERT_TRUE(render::saveBankFile(*fresh, folder.file("back.fxb"), error)) << error;
    const Bytes back = readBytes(folder.file("back.fxb"));
    render::BankFile decoded;
    ASSERT_TRUE(render::decodeBank(back.data(), back.size(), decoded, error)) << error;
    ASSERT_EQ(decoded.programs.size(), 64u);
    EXPECT_EQ(decoded.currentProgram, 9);
    for (std::size_t p = 0; p < 64; ++p) {
        EXPECT_EQ(decoded.programs[p].name, bank.programs[p].name);
        for (std::size_t i = 0; i < 61; ++i)
            EXPECT_EQ(decoded.programs[p].values[i], bank.programs[p].values[i])
                << "program " << p << " parameter " << i;
    }
}

TEST(RenderPresets, CommandLineRoundTrip) {
    TempFolder folder;
    ToolRun run = runTool({"--program", "SawLead 1", "--set", "Osc 1 Level=0.25", "--save-fxp",
                           "lead.fxp", "--save-fxb", "bank.fxb"},
                          folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    // One program is 56 + 4 * 61 = 300 bytes, and the bank adds its 156-byte header to 64 of them.
    EXPECT_EQ(readBytes(folder.file("lead.fxp")).size(), 300u);
    EXPECT_EQ(readBytes(folder.file("bank.fxb")).size(), 156u + 64u * 300u);
    // Another program, changed, then the saved one loaded over it.
    run = runTool(
        {"--program", "0", "--set", "Q=0.9", "--load-fxp", "lead.fxp", "--save-fxp", "again.fxp"},
        folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    Bytes first = readBytes(folder.file("lead.fxp"));
    Bytes again = readBytes(folder.file("again.fxp"));
    // Q was set after the load, so only its value differs.
    render::ProgramFile a, b;
    std::string error;
    ASSERT_TRUE(render::decodeProgram(first.data(), first.size(), a, error));
    ASSERT_TRUE(render::decodeProgram(again.data(), again.size(), b, error));
    EXPECT_EQ(a.program.name, "SawLead 1");
    EXPECT_EQ(b.program.name, "SawLead 1");
    // --set is applied after --load-fxp although it comes first on the command line. The loaded
    // file therefore supplies every value but Q, which must be the 0.9 given here.
    for (std::size_t i = 0; i < talvo::kNumParameters; ++i)
        EXPECT_EQ(b.program.values[i], i == talvo::kQ ? 0.9f : a.program.values[i]) << i;
    EXPECT_EQ(a.program.values[talvo::kOsc1Level], 0.25f);
    run = runTool({"--load-fxb", "bank.fxb", "--save-fxb", "bank2.fxb"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    // Loading a bank and saving it at once must give the same bytes, names, values, current
    // program and header included.
    EXPECT_EQ(readBytes(folder.file("bank2.fxb")), readBytes(folder.file("bank.fxb")));
}

TEST(RenderTool, BadInputGetsOneClearMessageAndExitStatus2) {
    TempFolder folder;
    const Bytes song = phrase();
    folder.write("song.mid", song);
    // The header chunk takes 14 bytes, so 12 of them end inside it.
    folder.write("header.mid", Bytes(song.begin(), song.begin() + 12));
    folder.write("text.mid", Bytes{'n', 'o', 't', ' ', 'M', 'I', 'D', 'I', '\n'});
    Bytes undecodable = song;
    undecodable[23] = 60; // the first event's status byte made a data byte
    folder.write("undecodable.mid", undecodable);
    folder.write("notaplugin.so", Bytes{'h', 'e', 'l', 'l', 'o'});

    render::ProgramFile program;
    program.pluginId = 0x41424344; // 'ABCD'
    program.pluginVersion = 1;
    program.program.name = "other";
    program.program.values.assign(61, 0.5f);
    folder.write("other.fxp", render::encodeProgram(program));
    program.pluginId = 0x546C7631;
    // Dropping four bytes removes one value while the header still announces 61, so count and size
    // disagree.
    Bytes shortProgram = render::encodeProgram(program);
    shortProgram.resize(shortProgram.size() - 4);
    folder.write("short.fxp", shortProgram);
    program.program.values[talvo::kOsc1FineTune] = NAN;
    folder.write("nan.fxp", render::encodeProgram(program));
    // The NaN in parameter 3 is still among these 40 values, yet the message expected for this
    // file is about the count. The count must therefore be checked before the values.
    program.program.values.resize(40);
    folder.write("forty.fxp", render::encodeProgram(program));
    render::BankFile bank;
    bank.pluginId = 0x41424344;
    bank.programs.assign(64, render::PresetProgram{"x", std::vector<float>(61, 0.5f)});
    folder.write("other.fxb", render::encodeBank(bank));
    bank.pluginId = 0x546C7631;
    // Otherwise valid, with one byte too many at the end.
    Bytes longBank = render::encodeBank(bank);
    longBank.push_back(0);
    folder.write("long.fxb", longBank);
    bank.programs.resize(10);
    folder.write("ten.fxb", render::encodeBank(bank));
    const Bytes oldWav{'o', 'l', 'd'}; // an earlier render that a failed one must leave alone
    folder.write("out.wav", oldWav);
    // Taken once everything is in place, out.wav included, so any file added or removed by a run
    // shows as a difference.
    const std::vector<std::string> fixtures = folder.entries();

    // Each row gives the arguments and the fragments that the one message must contain. In
    // undecodable.mid byte 23 follows the 14-byte header, the 8-byte track header and a one-byte
    // delta. Misspelt names are expected to bring a suggestion, so a change to how close names are
    // matched can break those rows.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> message;
    } cases[] = {
        {{"missing.mid"}, {"missing.mid: cannot open"}},
        {{"header.mid"}, {"header.mid: truncated: the file ends inside its header"}},
        {{"text.mid"}, {"text.mid: not a Standard MIDI File"}},
        {{"undecodable.mid"}, {"undecodable.mid: track 1 at byte 23: data byte without"}},
        {{"song.mid", "--plugin", "notaplugin.so"}, {"notaplugin.so"}},
        {{"song.mid", "--plugin", NO_ENTRY_PLUGIN_PATH},
         {NO_ENTRY_PLUGIN_PATH, "exports neither VSTPluginMain nor main"}},
        {{"song.mid", "--plugin", "/nonexistent/x.so"}, {"/nonexistent/x.so"}},
        {{"song.mid", "--program", "SawLaed 1"},
         {"talvo.so has no program named \"SawLaed 1\"",
          "did you mean \"SawLead 1\" (program 41)"}},
        {{"song.mid", "--program", "64"}, {"talvo.so has no program 64 (it has 64"}},
        {{"song.mid", "--set", "Osc 1 Levl=0.5"},
         {"talvo.so has no parameter named \"Osc 1 Levl\"", "\"Osc 1 Level\" (parameter 4)"}},
        {{"song.mid", "--set", "61=0.5"}, {"talvo.so has no parameter 61"}},
        {{"song.mid", "--set", "Osc 1 Level=1.5"}, {"1.5 is outside 0..1", "refused"}},
        {{"song.mid", "--set", "Osc 1 Level=-0.1"}, {"outside 0..1"}},
        {{"song.mid", "--set", "Osc 1 Level=loud"}, {"\"loud\" is not a number"}},
        {{"song.mid", "--set", "Osc 1 Level"}, {"give NAME=VALUE"}},
        {{"song.mid", "--load-fxp", "other.fxp"},
         {"other.fxp: made for another plug-in (ID 'ABCD', this one is 'Tlv1')"}},
        {{"song.mid", "--load-fxp", "short.fxp"}, {"short.fxp: wrong size"}},
        {{"song.mid", "--load-fxp", "forty.fxp"}, {"forty.fxp: holds 40 parameters"}},
        {{"song.mid", "--load-fxp", "nan.fxp"}, {"nan.fxp: parameter 3 holds nan"}},
        {{"song.mid", "--load-fxp", "song.mid"}, {"song.mid: ", "CcnK"}},
        {{"song.mid", "--load-fxb", "other.fxb"}, {"other.fxb: made for another plug-in"}},
        {{"song.mid", "--load-fxb", "long.fxb"}, {"long.fxb: wrong size"}},
        {{"song.mid", "--load-fxb", "ten.fxb"}, {"ten.fxb: holds 10 programs"}},
        {{"song.mid", "--load-fxb", "missing.fxb"}, {"missing.fxb: cannot open"}},
        {{"song.mid", "--rate", "fast"}, {"--rate fast"}},
        {{"song.mid", "--block", "0"}, {"--block 0"}},
        {{"song.mid", "--format", "8"}, {"--format 8"}},
        {{"song.mid", "--tail", "-1"}, {"--tail -1"}},
        {{"song.mid", "--gain", "loud"}, {"--gain loud: give decibels"}},
        {{"song.mid", "--gain", "6", "--normalize"}, {"--gain and --normalize"}},
        {{"song.mid", "--normalize", "3"}, {"--normalize 3: give dBFS from -60 to 0"}},
        {{"song.mid", "--normalize=x"}, {"--normalize x: give dBFS"}},
        {{"song.mid", "--channel", "0"}, {"--channel 0: give a MIDI channel from 1 to 16"}},
        {{"song.mid", "--channel", "17"}, {"--channel 17"}},
        {{"song.mid", "--track", "0"}, {"--track 0"}},
        {{"song.mid", "--track", "2"}, {"song.mid: --track 2: the file has 1 track "}},
        {{"--list-tracks"}, {"--list-tracks needs a MIDI file"}},
        {{"--channel", "1"}, {"--channel needs a MIDI file"}},
        {{"song.mid", "--plot-width", "10", "--plot", "x.png"}, {"--plot-width 10: give"}},
        {{"song.mid", "--plot", "x.jpg"},
         {"--plot x.jpg: the picture is a PNG file; give a name that ends in .png"}},
        {{"song.mid", "--plot", "png"}, {"--plot png: the picture is a PNG file"}},
        {{"song.mid", "--quiet=yes"}, {"--quiet takes no value"}},
        {{"song.mid", "--frobnicate"}, {"unknown option --frobnicate (--help lists them)"}},
        {{"song.mid", "--normalise"},
         {"unknown option --normalise; did you mean --normalize? (--help lists them)"}},
        {{"song.mid", "--lsit-tracks"},
         {"unknown option --lsit-tracks; did you mean --list-tracks?"}},
        {{"song.mid", "--chanel=2"}, {"unknown option --chanel=2; did you mean --channel?"}},
        {{"song.mid", "--all-channels", "--channel", "2"},
         {"--all-channels and --channel both choose the channels"}},
        {{"--all-channels"}, {"--all-channels needs a MIDI file"}},
        {{"song.mid", "other.mid"}, {"one MIDI file at a time"}},
        {{"."}, {".: not a file"}},
        {{"song.mid", "--load-fxp", "."}, {".: not a file"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Names an output that already has content, so a run that opens it before checking its
        // input destroys `oldWav` and fails below.
        if (std::find(args.begin(), args.end(), "-o") == args.end())
            args.insert(args.end(), {"-o", "out.wav"});
        const ToolRun run = runTool(args, folder.path());
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        EXPECT_EQ(run.status, 2) << label << "\n" << run.output;
        for (const std::string& part : c.message)
            EXPECT_NE(run.output.find(part), std::string::npos) << label << "\n" << run.output;
        // One newline means one line: an error must not be followed by a second one or by the
        // usage text.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1)
            << "one message: " << label << "\n"
            << run.output;
        EXPECT_EQ(run.output.rfind("talvo-render: ", 0), 0u) << run.output;
        std::vector<std::string> now = folder.entries();
        // The order of directory entries is not defined, so both lists are sorted before they are
        // compared.
        std::sort(now.begin(), now.end());
        std::vector<std::string> before = fixtures;
        std::sort(before.begin(), before.end());
        EXPECT_EQ(now, before) << "no output file after: " << label;
        EXPECT_EQ(readBytes(folder.file("out.wav")), oldWav) << label;
        EXPECT_EQ(readBytes(folder.file("song.mid")), song) << label;
    }
}

// No file the tool writes may be one it reads or another it writes, however the two are named:
// refused before anything is loaded, with one message naming both, and every file left as it was.
TEST(RenderTool, NoOutputOverwritesAnInputOrAnotherOutput) {
    TempFolder folder;
    folder.write("song.mid", phrase());
    render::ProgramFile program;
    program.pluginId = 0x546C7631; // 'Tlv1'
    program.pluginVersion = 1;
    program.program.name = "mine";
    program.program.values.assign(61, 0.5f);
    folder.write("p.fxp", render::encodeProgram(program));
    render::BankFile bank;
    bank.pluginId = 0x546C7631;
    bank.programs.assign(64, program.program);
    folder.write("bank.fxb", render::encodeBank(bank));
    folder.write("old.wav", Bytes{'o', 'l', 'd'});
    folder.write("old.png", Bytes{'o', 'l', 'd'});
    // Hard links are two names for one file. Comparing paths cannot reveal that, only the file's
    // identity can.
    for (const char* hard : {"hard.mid", "hard.png"})
        ASSERT_EQ(link(folder.file("song.mid").c_str(), folder.file(hard).c_str()), 0);
    // The link target is relative, so it is looked up from the link's own folder.
    for (const char* sym : {"sym.mid", "sym.png"})
        ASSERT_EQ(symlink("song.mid", folder.file(sym).c_str()), 0);
    ASSERT_EQ(symlink(TALVO_PLUGIN_PATH, folder.file("synth.so").c_str()), 0);
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0755), 0);
    // Snapshot of names and contents after the links are made, against which the folder is
    // compared after each run.
    std::vector<std::string> names = folder.entries();
    std::sort(names.begin(), names.end());
    std::vector<Bytes> contents;
    for (const std::string& name : names)
        contents.push_back(readBytes(folder.file(name)));

    // Some rows need more than comparing names and some more than comparing files. hard.png has
    // its own path but is song.mid's file; a.fxp and sub/../a.fxp name a file that does not exist
    // yet, so there is nothing to compare but the resolved paths. In the row with song.wav, the
    // clash is with the output name the tool derives from song.mid.
    const struct {
        std::vector<std::string> args;
        const char* written; // how the output that clashes was given
        const char* other;   // and the file it clashes with
    } cases[] = {
        {{"song.mid", "--save-fxp", "song.mid"}, "--save-fxp", "the MIDI file"},
        {{"song.mid", "--save-fxb", "song.mid"}, "--save-fxb", "the MIDI file"},
        {{"song.mid", "--plot", "hard.png"}, "--plot", "the MIDI file"},
        {{"song.mid", "-o", "song.mid"}, "-o", "the MIDI file"},
        {{"song.mid", "-o", "./song.mid"}, "-o", "the MIDI file"},
        {{"song.mid", "-o", "sub/../song.mid"}, "-o", "the MIDI file"},
        {{"song.mid", "-o", "hard.mid"}, "-o", "the MIDI file"},
        {{"song.mid", "--plot", "sym.png"}, "--plot", "the MIDI file"},
        {{"sym.mid", "--save-fxb", "hard.mid"}, "--save-fxb", "the MIDI file"},
        {{"song.mid", "-o", "x.png", "--plot", "x.png"}, "--plot", "-o"},
        {{"song.mid", "-o", "old.png", "--plot", folder.file("old.png")}, "--plot", "-o"},
        {{"song.mid", "-o", "w.wav", "--save-fxp", "w.wav"}, "--save-fxp", "-o"},
        {{"song.mid", "--save-fxp", "song.wav"}, "--save-fxp", "the default -o"},
        {{"song.mid", "-o", "p.fxp", "--load-fxp", "p.fxp"}, "-o", "--load-fxp"},
        {{"--load-fxb", "bank.fxb", "--save-fxb", "./bank.fxb"}, "--save-fxb", "--load-fxb"},
        {{"--save-fxp", "a.fxp", "--save-fxb", "sub/../a.fxp"}, "--save-fxb", "--save-fxp"},
        {{"song.mid", "--plugin", "synth.so", "-o", "synth.so"}, "-o", "--plugin"},
        {{"song.mid", "-o", TALVO_PLUGIN_PATH}, "-o", "the plug-in"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        const ToolRun run = runTool(c.args, folder.path());
        EXPECT_EQ(run.status, 2) << label << "\n" << run.output;
        // The message has to start with the option at fault. The space after it keeps a longer
        // option with the same beginning from matching.
        EXPECT_EQ(run.output.rfind(std::string("talvo-render: ") + c.written + " ", 0), 0u)
            << label << "\n"
            << run.output;
        EXPECT_NE(run.output.find(std::string("same file as ") + c.other + " "), std::string::npos)
            << label << "\n"
            << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << label << "\n"
                                                                             << run.output;
        std::vector<std::string> now = folder.entries();
        std::sort(now.begin(), now.end());
        // Stops the test here on a difference, because `contents` is matched to `names` by
        // position.
        ASSERT_EQ(now, names) << label;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(readBytes(folder.file(names[i])), contents[i]) << label << names[i];
        struct stat info {};
        // lstat looks at the link itself. Comparing contents reads through it and would not notice
        // a link replaced by a copy of the file.
        EXPECT_TRUE(lstat(folder.file("sym.mid").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
    }
}

// Reports a failed run but still returns, with an empty vector if the file does not open, so
// callers check a reference render for emptiness before relying on it.
std::vector<float> renderedSamples(const ToolRun& run, const std::string& path) {
    EXPECT_EQ(run.status, 0) << run.output;
    SF_INFO info;
    return readFloatWav(path, info);
}

// Splits at newlines and drops whatever follows the last one, so a final line without a newline
// would go missing from the result.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

TEST(RenderTool, GainAndNormalizeScaleTheFloatRenderAndClippingIsCountedAndWarned) {
    TempFolder folder;
    folder.write("phrase.mid", phrase());
    const std::vector<float> raw = renderedSamples(
        runTool({"phrase.mid", "--format", "float", "-o", "raw.wav", "-q"}, folder.path()),
        folder.file("raw.wav"));
    ASSERT_FALSE(raw.empty());
    float rawPeak = 0.0f;
    for (float s : raw)
        rawPeak = std::max(rawPeak, std::fabs(s));

    // A gain scales every sample; in float nothing clips, so nothing is counted.
    const float down = float(std::pow(10.0, -6.0 / 20.0));
    ToolRun run = runTool({"phrase.mid", "--format", "float", "--gain", "-6", "-o", "down.wav"},
                          folder.path());
    const std::vector<float> quieter = renderedSamples(run, folder.file("down.wav"));
    ASSERT_EQ(quieter.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        ASSERT_EQ(quieter[i], raw[i] * down) << i;
    EXPECT_NE(run.output.find("(gain -6.0 dB)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("clipped"), std::string::npos) << run.output;

    // 20 dB up clips a 24-bit file: counted in the summary and warned of even when quiet.
    const float up = float(std::pow(10.0, 20.0 / 20.0));
    std::int64_t beyond = 0;
    // Counts samples, not frames, so both channels of a frame may count. Exactly full scale is not
    // clipped.
    for (float s : raw)
        beyond += std::fabs(s * up) > 1.0f;
    // Makes sure the example clips heavily; the warning checked below would not appear otherwise.
    ASSERT_GT(beyond, 1000);
    const std::string count = std::to_string(beyond) + " samples clipped";
    char peak[16];
    // The sign is part of the expected text, as in +3.0.
    std::snprintf(peak, sizeof peak, "%+.1f", 20.0 * std::log10(rawPeak * up));
    run = runTool({"phrase.mid", "--gain", "20", "-o", "loud.wav", "-q"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "talvo-render: warning: loud.wav: " + count + " at full scale (peak " +
                              peak + " dBFS); use --format float, --gain or --normalize\n");
    run =
        runTool({"phrase.mid", "--gain", "20", "--format", "16", "-o", "loud.wav"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("(gain +20.0 dB), " + count + ", "), std::string::npos) << run.output;
    run = runTool({"phrase.mid", "--gain", "20", "--format", "float", "-o", "loud.wav", "-q"},
                  folder.path());
    EXPECT_EQ(run.output, "") << "a float file keeps what lies above full scale";

    // Normalising: the peak lands on the target (-1 dBFS unless given), the shape unchanged.
    const struct {
        const char* target;
        const char* shown;
    } targets[] = {{"", "-1.0"}, {"-3.5", "-3.5"}, {"0", "0.0"}};
    // An empty target stands for the bare option: --normalize is then followed directly by
    // --format, which must not be taken as its value.
    for (const auto& [target, shown] : targets) {
        SCOPED_TRACE(target);
        std::vector<std::string> args = {"phrase.mid", "--format", "float", "-o", "n.wav"};
        // Inserted after the file name, and the target right after it, which gives phrase.mid
        // --normalize -3.5 --format float and so on. A target with a leading minus must still be
        // read as a value.
        args.insert(args.begin() + 1, "--normalize");
        if (*target)
            args.insert(args.begin() + 2, target);
        run = runTool(args, folder.path());
        const std::vector<float> normalized = renderedSamples(run, folder.file("n.wav"));
        ASSERT_EQ(normalized.size(), raw.size());
        const double wanted = std::pow(10.0, (*target ? std::atof(target) : -1.0) / 20.0);
        float peak = 0.0f;
        for (float s : normalized)
            peak = std::max(peak, std::fabs(s));
        // The peak may fall short of the target by rounding but must not pass it, or a target of 0
        // dBFS would clip.
        EXPECT_LE(peak, float(wanted));
        EXPECT_NEAR(peak, wanted, 1e-6);
        const float gain = normalized[1000] / raw[1000];
        // 97 is odd, so the steps alternate between the left and the right channel.
        for (std::size_t i = 0; i < raw.size(); i += 97)
            ASSERT_EQ(normalized[i], raw[i] * gain) << i;
        EXPECT_NE(run.output.find(std::string("peak ") + shown + " dBFS (gain "), std::string::npos)
            << run.output;
    }
    run =
        runTool({"phrase.mid", "--normalize", "0", "--format", "16", "-o", "n.wav"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("clipped"), std::string::npos) << run.output;
    // The five are phrase.mid, raw.wav, down.wav, loud.wav and n.wav; the last two are written
    // more than once.
    EXPECT_EQ(folder.entries().size(), 5u) << "no temporary file is left behind";
}

// Two parts: a lead on channel 1 in track 2 and a bass on channel 2 in track 3, with its
// controllers; track 1 holds the tempo and the song's end.
Bytes duet(bool withLead, bool withBass) {
    // The end comes at tick 3840, eight quarters of 0.4 s, or 3.2 s. It stays the same whichever
    // parts are left out, so renders of the variants can have the same length.
    TrackBody tempo;
    tempo.event(0, {0xFF, 0x03, 5, 'T', 'e', 'm', 'p', 'o'}).tempo(0, 400000).end(3840);
    // Both tracks are written, with their names, even when they hold no notes. That keeps the bass
    // in track 3 in all variants.
    TrackBody lead, bass;
    lead.event(0, {0xFF, 0x03, 4, 'L', 'e', 'a', 'd'});
    bass.event(0, {0xFF, 0x03, 4, 'B', 'a', 's', 's'});
    std::uint32_t leadGap = 0;
    // Lead notes of 240 ticks start at 0, 480, 960 and 1440, two semitones apart from 72 to 78.
    for (int i = 0; i < 4; ++i) {
        if (withLead)
            lead.event(leadGap, {0x90, 72 + 2 * i, 100}).event(240, {0x80, 72 + 2 * i, 0});
        else
            leadGap += 240;
        leadGap = withLead ? 240 : leadGap + 240;
    }
    lead.end();
    // Status 0x91 is a note-on on channel 2. The modulation and bend at ticks 480 and 720 fall
    // within the first note. The second note starts at 960 and has no note-off: controller 123,
    // all notes off, ends it at 1440. A filter that dropped controllers would change this part
    // audibly.
    if (withBass)
        bass.event(0, {0x91, 36, 110})
            .event(480, {0xB1, 1, 100})
            .event(240, {0xE1, 0, 90})
            .event(240, {0x81, 36, 0})
            .event(0, {0x91, 43, 90})
            .event(480, {0xB1, 123, 0});
    bass.end();
    return smf(1, 480, {tempo, lead, bass});
}

TEST(RenderTool, ChannelsAndTracksRenderOnePartAsIfTheFileHeldNothingElse) {
    TempFolder folder;
    // The duet is the file to choose from; the other two hold one part each and give the sound
    // that each choice must match.
    folder.write("duet.mid", duet(true, true));
    folder.write("bass.mid", duet(false, true));
    folder.write("lead.mid", duet(true, false));
    auto render = [&](std::vector<std::string> args, const std::string& out) {
        args.insert(args.end(), {"--format", "float", "-q", "-o", out});
        return renderedSamples(runTool(args, folder.path()), folder.file(out));
    };
    const std::vector<float> bass = render({"bass.mid"}, "bass.wav");
    const std::vector<float> lead = render({"lead.mid"}, "lead.wav");
    ASSERT_FALSE(bass.empty());
    // If both parts sounded alike, the comparisons below would prove nothing.
    EXPECT_NE(bass, lead);
    EXPECT_EQ(render({"duet.mid", "--channel", "2"}, "c2.wav"), bass);
    // The tempo stands in track 1, which is not chosen here. It must still apply, or a quarter
    // would last 0.5 s instead of 0.4 s and the render would differ from bass.wav.
    EXPECT_EQ(render({"duet.mid", "--track", "3"}, "t3.wav"), bass);
    EXPECT_EQ(render({"duet.mid", "--track", "3", "--channel", "2"}, "both.wav"), bass);
    // Repeated options add up, and both ways of writing a value work. Channel 5 has no events, so
    // it changes nothing.
    EXPECT_EQ(render({"duet.mid", "--channel=1", "--channel", "5"}, "c1.wav"), lead);
    EXPECT_EQ(render({"duet.mid", "--track", "1", "--track", "2"}, "t12.wav"), lead);
    EXPECT_NE(render({"duet.mid"}, "all.wav"), bass);

    ToolRun run = runTool({"duet.mid", "--list-tracks"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(lines(run.output), (std::vector<std::string>{
                                     "track    notes  channels           name",
                                     "    1        0  -                  Tempo",
                                     "    2        4  1                  Lead",
                                     "    3        2  2                  Bass",
                                 }));
    // Three MIDI files and the eight WAV files rendered above.
    EXPECT_EQ(folder.entries().size(), 11u) << "listing the tracks renders nothing";
    // A choice that matches no notes is not an error: the run succeeds and says so in a note.
    run = runTool({"duet.mid", "--channel", "10", "-o", "none.wav"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("note: duet.mid with --channel 10 holds no notes"), std::string::npos)
        << run.output;
}

// A band: a lead on channel 1 in track 1, General MIDI drums on channel 10 in track 2.
Bytes band() {
    TrackBody lead, drums;
    lead.event(0, {0xFF, 0x03, 4, 'L', 'e', 'a', 'd'});
    drums.event(0, {0xFF, 0x03, 5, 'D', 'r', 'u', 'm', 's'});
    // Both parts play four notes of 240 ticks, one after the other and at the same times. Status
    // 0x99 is a note-on on channel 10; the drum notes alternate between 36 and 38.
    for (int i = 0; i < 4; ++i) {
        lead.event(0, {0x90, 60 + 3 * i, 100}).event(240, {0x80, 60 + 3 * i, 0});
        drums.event(0, {0x99, i % 2 ? 38 : 36, 110}).event(240, {0x89, i % 2 ? 38 : 36, 0});
    }
    lead.end();
    drums.end();
    return smf(1, 480, {lead, drums});
}

TEST(RenderTool, TheDrumChannelIsLeftOutOfASongWithOtherPartsUnlessChosen) {
    TempFolder folder;
    folder.write("band.mid", band());
    folder.write("band.rmi", riff("RMID", {{"data", band()}}));
    // Without -q, and with the run handed back through `run`, so each check can look at the
    // samples and then at the text of the same render.
    auto render = [&](std::vector<std::string> args, const std::string& out, ToolRun& run) {
        args.insert(args.end(), {"--format", "float", "-o", out});
        run = runTool(args, folder.path());
        return renderedSamples(run, folder.file(out));
    };
    ToolRun run;
    const std::vector<float> lead = render({"band.mid", "--channel", "1"}, "lead.wav", run);
    EXPECT_NE(run.output.find("(32-bit float), channel 1, peak "), std::string::npos) << run.output;
    ASSERT_FALSE(lead.empty());
    // Choosing nothing must sound exactly like choosing the lead, as drum notes would otherwise be
    // played as pitches by the synth.
    EXPECT_EQ(render({"band.mid"}, "default.wav", run), lead);
    // The note comes before the summary, names how many notes are missing and gives both ways to
    // hear them.
    EXPECT_EQ(lines(run.output).front(),
              "talvo-render: note: band.mid: the drums on channel 10 (4 notes) are left out; "
              "--channel 10 plays them alone, --all-channels plays every channel");
    EXPECT_NE(run.output.find("channel 1, peak "), std::string::npos) << run.output;

    const std::vector<float> all = render({"band.mid", "--all-channels"}, "all.wav", run);
    EXPECT_NE(all, lead);
    EXPECT_EQ(run.output.find("note:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("channels 1,10, peak "), std::string::npos) << run.output;
    // Naming both channels amounts to --all-channels for this file, as they are the only two with
    // events.
    EXPECT_EQ(render({"band.mid", "--channel", "1", "--channel", "10"}, "both.wav", run), all);
    // Drums alone, chosen or the only notes of the chosen tracks, play without a note.
    const std::vector<float> drums = render({"band.mid", "--channel", "10"}, "drums.wav", run);
    EXPECT_NE(run.output.find("channel 10, peak "), std::string::npos) << run.output;
    // Drums are left out only beside other parts. Track 2 holds nothing else, so its notes play
    // and there is nothing to report.
    EXPECT_EQ(render({"band.mid", "--track", "2"}, "track2.wav", run), drums);
    EXPECT_EQ(run.output.find("note:"), std::string::npos) << run.output;
    // A RIFF MIDI file plays as the song it holds.
    EXPECT_EQ(render({"band.rmi", "--all-channels"}, "rmi.wav", run), all);
    EXPECT_EQ(render({"band.rmi", "-q"}, "rmi-default.wav", run), lead);
    EXPECT_EQ(run.output, "") << "--quiet leaves the note out";

    run = runTool({"band.rmi", "--list-tracks"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(lines(run.output), (std::vector<std::string>{
                                     "track    notes  channels           name",
                                     "    1        4  1                  Lead",
                                     "    2        4  10 (drums)         Drums",
                                 }));
}

TEST(RenderTool, AProgramNameThatTwoProgramsShareSaysWhichWasTaken) {
    TempFolder folder;
    // Names match whatever their case. Where two programs share one, the lower number, 49, is
    // taken and the note tells how to get the other.
    ToolRun run = runTool({"--program", "sawrezosweep", "--info"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("talvo-render: note: 2 programs are named \"SawRezoSweep\"; "
                              "program 49 is taken, --program 50 plays the other\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("program:        49 \"SawRezoSweep\"\n"), std::string::npos)
        << run.output;
    run = runTool({"--program", "50", "--info"}, folder.path());
    EXPECT_EQ(run.output.find("note:"), std::string::npos) << "a number is no name\n" << run.output;
    run = runTool({"--program", "SawLead 1", "--info"}, folder.path());
    EXPECT_EQ(run.output.find("note:"), std::string::npos) << run.output;

    run = runTool({"--version"}, folder.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, std::string("talvo-render ") + TALVO_VERSION_TEXT + "\n");
    EXPECT_TRUE(folder.entries().empty());
}

TEST(RenderTool, ProgramChangesSelectProgramsOnlyWhenAsked) {
    TempFolder folder;
    TrackBody changing;
    // Program change 41 at tick 0, then one to 100 at tick 480, which the 64 programs do not
    // cover. `plain` has the same notes at the same times without the changes, so any difference
    // in sound comes from them.
    changing.event(0, {0xC0, 41}).event(0, {0x90, 57, 100}).event(480, {0xC0, 100});
    changing.event(0, {0x80, 57, 0}).event(0, {0x90, 60, 100}).event(480, {0x80, 60, 0}).end();
    TrackBody plain;
    plain.event(0, {0x90, 57, 100}).event(480, {0x80, 57, 0}).event(0, {0x90, 60, 100});
    plain.event(480, {0x80, 60, 0}).end();
    folder.write("changing.mid", smf(0, 480, {changing}));
    folder.write("plain.mid", smf(0, 480, {plain}));
    auto render = [&](std::vector<std::string> args, const std::string& out) {
        args.insert(args.end(), {"--format", "float", "-q", "-o", out});
        return renderedSamples(runTool(args, folder.path()), folder.file(out));
    };
    // The reference chooses program 41 on the command line. The changing file must reach the same
    // sound by its own event, with Q still at 0.7 after the change has brought in the program's
    // values.
    const std::vector<float> lead =
        render({"plain.mid", "--program", "41", "--set", "Q=0.7"}, "a.wav");
    EXPECT_EQ(render({"changing.mid", "--program-changes", "--set", "Q=0.7"}, "b.wav"), lead)
        << "program 100 does not exist and keeps SawLead 1; --set outlasts the change";
    // Without the option the program changes have no effect, so both files play the default
    // program.
    EXPECT_EQ(render({"changing.mid", "--set", "Q=0.7"}, "c.wav"),
              render({"plain.mid", "--set", "Q=0.7"}, "d.wav"));
    const ToolRun run =
        runTool({"changing.mid", "--program-changes", "-o", "e.wav"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("note: changing.mid changes to program 100; the plug-in has 64"),
              std::string::npos)
        << run.output;
}

TEST(RenderTool, ADamagedSongAndOutOfRangePresetValuesAreReadWithAWarning) {
    TempFolder folder;
    const Bytes song = phrase();
    // 40 bytes are the 14-byte header, the 8-byte track header and 18 bytes of events. These end
    // right after the fourth event, the note-on of 64, so the rest of the song and the end marker
    // are missing.
    folder.write("cut.mid", Bytes(song.begin(), song.begin() + 40));
    ToolRun run = runTool({"cut.mid", "-q"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    // The track claims the length of the full song less the 22 bytes before its events. As this is
    // a warning, it must appear despite -q and leave the exit status at 0.
    EXPECT_EQ(run.output, "talvo-render: warning: cut.mid: track 1 at byte 14 claims " +
                              std::to_string(song.size() - 22) +
                              " bytes, but the file ends after 18; read up to the end of the "
                              "file\n");
    SF_INFO info;
    EXPECT_GT(readFloatWav(folder.file("cut.wav"), info).size(), 0u);

    render::ProgramFile program;
    program.pluginId = 0x546C7631;
    program.pluginVersion = 1;
    program.program.name = "saved by a host";
    program.program.values.assign(talvo::kNumParameters, 0.5f);
    // Just outside the range at either end: such values are brought to 1 and 0 with a warning,
    // whereas NaN makes the load fail.
    program.program.values[talvo::kOsc1Level] = 1.0001f;
    program.program.values[talvo::kQ] = -0.02f;
    folder.write("odd.fxp", render::encodeProgram(program));
    run = runTool({"--load-fxp", "odd.fxp", "--save-fxp", "back.fxp", "-q"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "talvo-render: warning: odd.fxp: 2 values outside 0..1 clamped into it "
                          "(parameter 4 held 1.0001, parameter 31 held -0.02)\n");
    // The saved program shows what the plug-in received: the two limits, and an untouched 0.5 for
    // a value that was in range.
    const Bytes back = readBytes(folder.file("back.fxp"));
    render::ProgramFile loaded;
    std::string error;
    ASSERT_TRUE(render::decodeProgram(back.data(), back.size(), loaded, error)) << error;
    EXPECT_EQ(loaded.program.values[talvo::kOsc1Level], 1.0f);
    EXPECT_EQ(loaded.program.values[talvo::kQ], 0.0f);
    EXPECT_EQ(loaded.program.values[talvo::kCutoffFrequency], 0.5f);
}

TEST(RenderTool, PlotWidthSetsThePicturesWidth) {
    TempFolder folder;
    folder.write("phrase.mid", phrase());
    const ToolRun run =
        runTool({"phrase.mid", "--plot", "p.png", "--plot-width", "640", "-q"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    const Bytes png = readBytes(folder.file("p.png"));
    ASSERT_GT(png.size(), 24u);
    // The width follows 8 signature bytes, a 4-byte chunk length and the 4 letters IHDR, so it
    // starts at byte 16, high byte first.
    EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 640); // IHDR width
}

TEST(RenderTool, PluginAndOutputPaths) {
    TempFolder folder;
    folder.write("song.mid", phrase());
    // A bare file name is the file in the current folder, not a search of the library path.
    ASSERT_EQ(symlink(TALVO_PLUGIN_PATH, folder.file("synth.so").c_str()), 0);
    ToolRun run = runTool({"--plugin", "synth.so", "--info"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("file:           ./synth.so\n"), std::string::npos) << run.output;
    // An output that cannot be written fails before rendering, and leaves nothing behind.
    ASSERT_EQ(mkdir(folder.file("out").c_str(), 0755), 0);
    // Three kinds of bad target: a folder, a path in a folder that does not exist, and a path that
    // runs through a regular file. Unlike bad input, these give exit status 1.
    const struct {
        const char* option;
        const char* output;
    } unwritable[] = {{"-o", "out"},
                      {"-o", "missing/x.wav"},
                      {"--plot", "missing/x.png"},
                      {"--save-fxp", "missing/x.fxp"},
                      {"--save-fxb", "song.mid/x.fxb"}};
    for (const auto& u : unwritable) {
        // Each run also names song.wav, which could be written. It must not appear either when
        // another output fails. In the rows with -o the later one takes its place.
        run = runTool({"song.mid", "-o", "song.wav", u.option, u.output}, folder.path());
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output.rfind(std::string("talvo-render: ") + u.output + ": ", 0), 0u)
            << run.output;
    }
    std::vector<std::string> entries = folder.entries();
    std::sort(entries.begin(), entries.end());
    // `out` was made by this test; song.wav and partly written files must be absent.
    EXPECT_EQ(entries, (std::vector<std::string>{"out", "song.mid", "synth.so"}));
}

// What a run writes to its four outputs, each given as `names[i]`.
ToolRun renderFourOutputs(const TempFolder& folder, const std::vector<std::string>& names) {
    // One short helper for all kinds of target, so a difference in the bytes can only come from
    // the kind of file written to. The tail is limited to 1 s to keep the runs short.
    return runTool({"song.mid", "-q", "--tail", "1", "-o", names[0], "--plot", names[1],
                    "--save-fxp", names[2], "--save-fxb", names[3]},
                   folder.path());
}

bool isKind(const std::string& path, mode_t kind) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link is reported as a link. The mask leaves only
    // the file type bits.
    return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

// Outputs that are not regular files: a FIFO and a character device are written in place, a
// symbolic link is followed (the file it names is replaced, even when it does not exist yet, and
// the link stays), and anything else is refused with one line before anything is rendered.
TEST(RenderTool, DevicesAndFifosAreWrittenInPlaceAndLinksAreFollowed) {
    TempFolder folder;
    folder.write("song.mid", phrase());
    ASSERT_EQ(mkdir(folder.file("tmp").c_str(), 0755), 0);
    setenv("TMPDIR", folder.file("tmp").c_str(), 1); // where a stream's output waits
    const std::vector<std::string> plain = {"ref.wav", "ref.png", "ref.fxp", "ref.fxb"};
    // A run onto plain files gives the bytes that the FIFOs and the link targets must match.
    ASSERT_EQ(renderFourOutputs(folder, plain).status, 0);
    std::vector<Bytes> reference;
    for (const std::string& name : plain)
        reference.push_back(readBytes(folder.file(name)));

    // FIFOs, each read whole by a reader of its own.
    const std::vector<std::string> fifos = {"f.wav", "f.png", "f.fxp", "f.fxb"};
    // Sized before the threads start and not resized after, so each reader can store into its own
    // element without a lock.
    std::vector<Bytes> read(fifos.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < fifos.size(); ++i) {
        ASSERT_EQ(mkfifo(folder.file(fifos[i]).c_str(), 0644), 0);
        // A second name of the same FIFO, to let its reader go whatever the run did to the first.
        ASSERT_EQ(link(folder.file(fifos[i]).c_str(), folder.file(fifos[i] + ".kept").c_str()), 0);
        // Opening a FIFO to read waits for a writer, so each needs its own thread. `i` is captured
        // by value because the loop moves on while the thread runs.
        readers.emplace_back([&, i] { read[i] = readBytes(folder.file(fifos[i])); });
    }
    const ToolRun run = renderFourOutputs(folder, fifos);
    // A reader still waiting for a writer is let go.
    for (const std::string& name : fifos) {
        // With a reader waiting, this open succeeds and the close gives it end of file. With no
        // reader, O_NONBLOCK makes the open fail at once instead of hanging the test, and that is
        // fine.
        const int unblock = open(folder.file(name + ".kept").c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0)
            close(unblock);
        unlink(folder.file(name + ".kept").c_str());
    }
    // The join must come before `read` is used: only then are the bytes complete and visible to
    // this thread.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(run.status, 0) << run.output;
    for (std::size_t i = 0; i < fifos.size(); ++i) {
        // A tool that wrote a temporary file and renamed it over the target would leave a regular
        // file here.
        EXPECT_TRUE(isKind(folder.file(fifos[i]), S_IFIFO)) << fifos[i];
        EXPECT_EQ(read[i], reference[i]) << fifos[i];
    }

    // Links in the folder to files in another, one there already and one not yet.
    ASSERT_EQ(mkdir(folder.file("real").c_str(), 0755), 0);
    const std::vector<std::string> links = {"l.wav", "l.png", "l.fxp", "l.fxb"};
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Even entries point to an old file that must be replaced, odd ones to a name that does
        // not exist yet.
        if (i % 2 == 0)
            folder.write("real/" + links[i], Bytes{'o', 'l', 'd'});
        ASSERT_EQ(symlink(("real/" + links[i]).c_str(), folder.file(links[i]).c_str()), 0);
    }
    EXPECT_EQ(renderFourOutputs(folder, links).status, 0);
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_TRUE(isKind(folder.file(links[i]), S_IFLNK)) << links[i];
        EXPECT_EQ(readBytes(folder.file("real/" + links[i])), reference[i]) << links[i];
    }

    // Nodes with /dev/null's numbers, where this user may make them (root).
    const std::vector<std::string> nodes = {"n.wav", "n.png", "n.fxp", "n.fxb"};
    bool madeNodes = true;
    // Stops trying after the first failure; the rest of the device case is then left out.
    for (const std::string& name : nodes)
        madeNodes =
            madeNodes && mknod(folder.file(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (madeNodes) {
        const ToolRun onNodes = renderFourOutputs(folder, nodes);
        // The device discards what it gets, so only the status and the kind of node can be
        // checked.
        EXPECT_EQ(onNodes.status, 0) << onNodes.output;
        for (const std::string& name : nodes)
            EXPECT_TRUE(isKind(folder.file(name), S_IFCHR)) << name;
    }

    // A socket is neither a file nor a stream to write.
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.file("s.wav");
    // The address was zeroed and the path is shorter than the field, so the copy leaves a closing
    // zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const ToolRun refused = runTool({"song.mid", "-o", "s.wav"}, folder.path());
    close(socket);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "talvo-render: s.wav: is a socket; talvo-render writes regular "
                              "files, character devices and FIFOs\n");
    EXPECT_TRUE(isKind(socketPath, S_IFSOCK));

    // Nothing is left behind: no temporary file here or in the temporary folder.
    unsetenv("TMPDIR");
    for (const std::string& name : folder.entries())
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
    // rmdir works only on an empty folder, so its success shows that no temporary data was left
    // there.
    EXPECT_EQ(std::system(("rmdir '" + folder.file("tmp") + "'").c_str()), 0);
    // Comes last, so the other checks have run before the test is marked as skipped.
    if (!madeNodes)
        GTEST_SKIP() << "device nodes cannot be made here: the character device case did not run";
}

TEST(RenderTool, AnInterruptedRenderLeavesNoFile) {
    TempFolder folder;
    // Forty minutes of notes: far longer than the moment the tool is interrupted.
    TrackBody t;
    // Each note lasts 960 ticks, which is 1 s at the default 120 bpm, so 2400 of them make 40
    // minutes. Their pitches run from 48 to 71 and repeat.
    for (int i = 0; i < 2400; ++i)
        t.event(0, {0x90, 48 + i % 24, 100}).event(960, {0x80, 48 + i % 24, 0});
    t.end();
    folder.write("long.mid", smf(0, 480, {t}));
    // Started directly instead of through runTool, because the test needs the process ID while the
    // tool is still running.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(folder.path().c_str()) == 0)
            execl(TALVO_RENDER_PATH, TALVO_RENDER_PATH, "long.mid", "-q",
                  static_cast<char*>(nullptr));
        // Reached only if chdir or exec fails. _exit ends the copy of the test process without
        // running its exit handlers or flushing its buffers twice.
        _exit(127);
    }
    // Interrupt as soon as the temporary file exists: the moment it is being made is the one
    // the clean-up must not miss. A loaded machine may take long to get there (60 s at most).
    bool started = false, ended = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && !ended && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& e : folder.entries())
            started |= e.find(".partial-") != std::string::npos;
        // The child is reaped here only if no temporary file was seen. `ended` then records that
        // its ID is no longer ours to signal or wait for.
        ended = !started && waitpid(child, &status, WNOHANG) == child;
        if (!started && !ended)
            usleep(1000);
    }
    EXPECT_TRUE(started) << (ended ? "the tool ended first" : "no temporary file in 60 s");
    // After the deadline the child may still run without having made a file; it is stopped here
    // too, so it does not outlive the test.
    if (!ended) {
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
    }
    // The tool has to end by the signal itself. Catching it, cleaning up and exiting normally
    // would not pass.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"long.mid"});
}

} // namespace

TEST(RenderTool, TuningFilesReachThePluginAndBadOnesAreNamedWithTheirLine) {
    TempFolder folder;
    folder.write("phrase.mid", phrase());
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    std::string twelve = "twelve\n12\n";
    std::string nineteen = "nineteen\n19\n";
    // Eleven steps of 100 cents; the 2/1 added when the file is written is the twelfth. The other
    // scale divides the same 1200 cents into 19 steps of about 63.16.
    for (int i = 1; i < 12; ++i)
        twelve += std::to_string(i * 100) + ".0\n";
    for (int i = 1; i < 19; ++i)
        nineteen += std::to_string(1200.0 * i / 19) + "\n";
    folder.write("12.scl", text(twelve + "2/1\n"));
    folder.write("19.scl", text(nineteen + "2/1\n"));
    folder.write("zero.scl", text("bad\n2\n100.0\n0/1\n"));
    folder.write("map.kbm", text("12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n"));

    auto render = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"phrase.mid", "--format", "float", "-o", "out.wav", "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun run = runTool(args, folder.path());
        EXPECT_EQ(run.status, 0) << run.output;
        SF_INFO info{};
        return readFloatWav(folder.file("out.wav"), info);
    };
    const std::vector<float> untuned = render({});
    ASSERT_FALSE(untuned.empty());
    // Twelve equal steps are the ordinary tuning, and the render must match to the last bit. The
    // 19-step scale must not, or the file would have had no effect.
    EXPECT_EQ(render({"--tuning", "12.scl"}), untuned);
    EXPECT_NE(render({"--tuning", "19.scl"}), untuned);

    // The first rows fail on the files themselves or on how they are combined. In the last, its -o
    // replaces refused.wav and names the scale file, which must not be overwritten.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--tuning", "zero.scl"}, "zero.scl: line 4: the ratio \"0/1\" has a zero"},
        {{"--tuning", "missing.scl"}, "missing.scl: cannot open the scale"},
        {{"--keymap", "map.kbm"}, "--keymap map.kbm: a keyboard map needs --tuning"},
        {{"--tuning", "12.scl", "--keymap", "map.kbm"},
         "map.kbm: line 5: the map leaves its reference note 69 unmapped"},
        {{"--tuning", "12.scl", "-o", "12.scl"}, "is the same file as --tuning"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"phrase.mid", "-o", "refused.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args, folder.path());
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        struct stat info {};
        EXPECT_NE(stat(folder.file("refused.wav").c_str(), &info), 0);
    }
}
