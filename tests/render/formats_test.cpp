// WAV output, the plot, name lookup and the demo score.
#include "demo_song.h"
#include "plot.h"
#include "presets/name_match.h"
#include "presets/output_file.h"
#include "test_files.h"
#include "wav_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sndfile.h>
#include <unistd.h>

namespace {

using render_test::readFloatWav;
using render_test::TempFolder;

// The order open, write, commit matters: the target path must not exist until the commit, and
// afterwards the folder holds out.wav alone, with no temporary file beside it.
TEST(WavOutput, WritesExactFloatsAndAppearsOnlyWhenCommitted) {
    TempFolder folder;
    const std::string path = folder.path() + "/out.wav";
    std::vector<float> frames;
    // Left and right samples alternate, so 1000 stereo frames make 2000 floats, while write() is
    // given the count of frames.
    for (int i = 0; i < 1000; ++i) {
        frames.push_back(std::sin(0.01f * i));
        frames.push_back(-0.25f * std::sin(0.01f * i));
    }
    render::WavOutput wav;
    std::string error;
    ASSERT_TRUE(wav.open(path, 2, 48000, render::SampleFormat::float32, error)) << error;
    ASSERT_TRUE(wav.write(frames.data(), 1000, error)) << error;
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << "the target exists before the commit";
    ASSERT_TRUE(wav.commit(error)) << error;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.wav"});
    SF_INFO info;
    // Plain equality is intended: 32-bit float samples go to disk unconverted, so scaling, dither
    // or a swapped channel would show here.
    EXPECT_EQ(readFloatWav(path, info), frames);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

// Without clipping, 1.5 in 16 bits would be 1.5 * 32768 = 49152, which wraps to -16384 and reads
// back as -0.5. The checks on the first two samples therefore test the sign as well as the size.
TEST(WavOutput, IntegerFormatsClipInsteadOfWrapping) {
    TempFolder folder;
    for (auto format : {render::SampleFormat::pcm16, render::SampleFormat::pcm24}) {
        const std::string path = folder.path() + "/clip.wav";
        const float frames[] = {1.5f, -1.5f, 0.5f};
        render::WavOutput wav;
        std::string error;
        ASSERT_TRUE(wav.open(path, 1, 44100, format, error)) << error;
        ASSERT_TRUE(wav.write(frames, 3, error));
        ASSERT_TRUE(wav.commit(error));
        SF_INFO info;
        const std::vector<float> back = readFloatWav(path, info);
        ASSERT_EQ(back.size(), 3u);
        EXPECT_GT(back[0], 0.99f);
        EXPECT_LT(back[1], -0.99f);
        // One 16-bit step is 1/32768, about 0.00003, so the tolerance leaves room for about three
        // steps of rounding.
        EXPECT_NEAR(back[2], 0.5f, 1e-4f);
    }
}

TEST(WavOutput, ADiscardedRenderLeavesNothingBehind) {
    TempFolder folder;
    {
        // The inner scope ends the life of wav without a commit, so the cleanup checked after the
        // brace has to come from its destructor.
        render::WavOutput wav;
        std::string error;
        ASSERT_TRUE(
            wav.open(folder.path() + "/gone.wav", 2, 44100, render::SampleFormat::pcm16, error));
        const float frames[4] = {};
        ASSERT_TRUE(wav.write(frames, 2, error));
        EXPECT_EQ(folder.entries().size(), 1u); // the temporary file
    }
    EXPECT_TRUE(folder.entries().empty());
    std::string error;
    render::WavOutput wav;
    EXPECT_FALSE(
        wav.open("/nonexistent-folder/x.wav", 2, 44100, render::SampleFormat::pcm16, error));
    // The message must carry the whole path, since a caller has nothing else from which to tell
    // the user which output failed.
    EXPECT_NE(error.find("/nonexistent-folder/x.wav"), std::string::npos) << error;
}

TEST(WholeFile, ReplacesTheTargetInOneStep) {
    TempFolder folder;
    const std::string path = folder.path() + "/a.fxp";
    std::string error;
    ASSERT_TRUE(render::writeWholeFile(path, {1, 2, 3}, error)) << error;
    // The second content is shorter on purpose: writing over the old bytes without truncating
    // would leave 4, 5, 3.
    ASSERT_TRUE(render::writeWholeFile(path, {4, 5}, error)) << error;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"a.fxp"});
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char buffer[8];
    // Asking for 8 bytes and getting 2 checks the length of the file together with its content.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 2u);
    std::fclose(f);
    EXPECT_EQ(buffer[0], 4);
}

// Pixels are stored row by row with three bytes each: in a picture 1200 wide, x = 2 and y = 1 give
// the offset (1200 + 2) * 3 = 3606. Nothing checks the range, so x and y must lie inside the
// image.
const std::uint8_t* pixelAt(const render::Image& image, int x, int y) {
    return &image.rgb[(std::size_t(y) * image.width + x) * 3];
}

// Pixels of the row range [y0, y1) and column range [x0, x1) that differ from the background.
int inkIn(const render::Image& image, int x0, int x1, int y0, int y1) {
    // The top right corner serves as the background colour, which holds as long as nothing is
    // drawn there. A title that reached this corner would turn the counts around.
    const std::uint8_t* background = pixelAt(image, image.width - 1, 0);
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            ink += !std::equal(background, background + 3, pixelAt(image, x, y));
    return ink;
}

TEST(Plot, ASineShowsAsOneBrightRowAtItsFrequency) {
    const int rate = 44100;
    std::vector<float> sine(rate * 2);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * std::sin(2.0 * 3.14159265358979 * 1000.0 * double(i) / rate);
    const render::Image image = render::drawPlot(sine, rate);
    const render::PlotLayout layout = render::plotLayout(render::kPlotWidth);
    ASSERT_EQ(image.width, render::kPlotWidth);
    ASSERT_EQ(image.height, layout.height);
    // In the middle column, the brightest spectrogram row lies at 1 kHz on the log axis.
    const int x = layout.left + layout.columns / 2;
    // Starting at -1 lets even a black first row count, and the strict comparison below keeps the
    // topmost of equally bright rows.
    int brightest = -1, best = -1;
    for (int y = 0; y < render::kSpectrogramHeight; ++y) {
        const std::uint8_t* p = pixelAt(image, x, layout.spectrogramTop + y);
        const int level = p[0] + p[1] + p[2];
        if (level > best) {
            best = level;
            brightest = y;
        }
    }
    // t is the position of 1 kHz on the log axis, 0 at the lowest frequency and 1 at the highest.
    // Row 0 is the top, so the expected row is (1 - t) times the height.
    const double t = std::log(1000.0 / render::kPlotLowestHz) /
                     std::log(render::plotHighestHz(rate) / render::kPlotLowestHz);
    EXPECT_NEAR(brightest, (1.0 - t) * render::kSpectrogramHeight, 3.0);
    const std::vector<std::uint8_t> png = render::encodePng(image);
    // The signature check below copies the first 8 bytes, so the size has to be known before it.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
}

TEST(Plot, AxesMarkSecondsAndHertzAndTheTitleAndWidthAreTheCallers) {
    const int rate = 44100;
    const std::vector<float> silence(std::size_t(rate) * 10, 0.0f);
    for (int width : {render::kPlotMinWidth, 1200, 3000}) {
        SCOPED_TRACE(width);
        const render::Image image = render::drawPlot(silence, rate, {"song.mid | peak", width});
        const render::PlotLayout layout = render::plotLayout(width);
        ASSERT_EQ(image.width, width);
        EXPECT_EQ(layout.left + layout.columns, width - 10);
        // Tick marks below the spectrogram at round seconds, closer on wider pictures, and
        // nothing a few columns beside them.
        const double step = width >= 3000 ? 0.5 : width >= 1200 ? 1.0 : 5.0;
        const int ticks = int(std::lround(10.0 / step));
        for (int k = 0; k < ticks; ++k) {
            const int x = layout.left + int(std::lround(k * step / 10.0 * layout.columns));
            const int tickTop = layout.timeAxisTop + 1, tickBottom = layout.timeAxisTop + 5;
            // The area is one column wide and four rows high, so a count of 4 means that the tick
            // is unbroken.
            EXPECT_EQ(inkIn(image, x, x + 1, tickTop, tickBottom), 4) << "second " << k * step;
            EXPECT_EQ(inkIn(image, x + 3, x + 4, tickTop, tickBottom), 0) << k * step;
        }
        // A label mark left of the spectrogram at 1 kHz, and none a few rows away.
        const double t = std::log(1000.0 / render::kPlotLowestHz) /
                         std::log(render::plotHighestHz(rate) / render::kPlotLowestHz);
        // 360 stands where the sine test uses kSpectrogramHeight, so a change of that height must
        // be made here too.
        const int y = layout.spectrogramTop + int(std::lround((1.0 - t) * 360));
        EXPECT_EQ(inkIn(image, layout.left - 4, layout.left, y, y + 1), 4);
        EXPECT_EQ(inkIn(image, layout.left - 4, layout.left, y + 4, y + 5), 0);
        // The title is drawn; labels fill the margins.
        EXPECT_GT(inkIn(image, layout.left, width, 0, layout.waveformTop), 50);
        EXPECT_GT(inkIn(image, 0, layout.left - 4, layout.waveformTop, layout.spectrogramTop), 50);
    }
    // An empty title must leave the strip above the waveform blank, which also shows that the ink
    // counted there in the loop came from the title.
    const render::Image untitled = render::drawPlot(silence, rate, {"", 1200});
    EXPECT_EQ(inkIn(untitled, 0, 1200, 0, render::plotLayout(1200).waveformTop), 0);
}

TEST(Plot, EmptyAndNonFiniteSignalsStillDraw) {
    // No samples means no duration and no peak to scale by, and NaN or infinity would spoil a
    // scale computed from them. The checks ask just that drawing returns and that the picture can
    // be encoded.
    EXPECT_FALSE(render::encodePng(render::drawPlot({}, 44100)).empty());
    EXPECT_FALSE(render::encodePng(render::drawPlot({NAN, INFINITY, -INFINITY}, 44100)).empty());
}

TEST(NameMatch, ExactIgnoresCaseAndCloseNamesAreSuggested) {
    const std::vector<std::string> names = {
        "80sPwmBass", "SawLead 1", "SawLead 2", "HousePad 1", "SawRezoSweep", "SawRezoSweep", ""};
    // Results are indices into names, in ascending order. Duplicate names all come back, and an
    // empty query matches nothing although the list holds an empty name.
    EXPECT_EQ(render::exactMatches(names, "sawlead 2"), std::vector<int>{2});
    EXPECT_EQ(render::exactMatches(names, "SAWREZOSWEEP"), (std::vector<int>{4, 5}));
    EXPECT_TRUE(render::exactMatches(names, "").empty());
    EXPECT_EQ(render::closeMatches(names, "sawlead"), (std::vector<int>{1, 2}));
    // These queries each differ from the stored name by a small slip: a missing last letter, a
    // missing space, two letters swapped and a missing inner letter.
    EXPECT_EQ(render::closeMatches(names, "80sPwmBas"), std::vector<int>{0});
    EXPECT_EQ(render::closeMatches(names, "housepad1"), std::vector<int>{3});
    EXPECT_EQ(render::closeMatches(names, "sawlaed"), (std::vector<int>{1, 2}));
    EXPECT_EQ(render::closeMatches(names, "hosepad"), std::vector<int>{3});
    EXPECT_TRUE(render::closeMatches(names, "xylophone").empty());
    long n = 0;
    // A leading zero does not mean octal, under which 063 would be 51. The whole text must be
    // digits, so a sign, a trailing letter or empty text is refused.
    EXPECT_TRUE(render::parseIndex("063", n));
    EXPECT_EQ(n, 63);
    EXPECT_FALSE(render::parseIndex("6a", n));
    EXPECT_FALSE(render::parseIndex("-1", n));
    EXPECT_FALSE(render::parseIndex("", n));
}

TEST(DemoScore, NoteTextParsesAndChecksBarLines) {
    std::vector<render::DemoNote> notes;
    std::string error;
    // The number after the slash is a length in sixteenths, and a bar line must fall on a full 16:
    // 4 + 4 + 4 + 4, then 1 + 15.
    ASSERT_TRUE(render::parseDemoNotes("A3/4! C#4/4~ r/4 Bb2/4 | C0/1 G9/15 |", notes, error))
        << error;
    ASSERT_EQ(notes.size(), 5u);
    // The key is (octave + 1) * 12 plus the semitone above C: A3 is 48 + 9 = 57, and G9 is 120 + 7
    // = 127, the top of the MIDI range.
    EXPECT_EQ(notes[0].note, 57);
    EXPECT_TRUE(notes[0].accent);
    EXPECT_EQ(notes[1].note, 61);
    EXPECT_TRUE(notes[1].legato);
    // The rest yields no note but still takes its time, so Bb2 is the third entry and starts at 4
    // + 4 + 4 = 12.
    EXPECT_EQ(notes[2].startSixteenth, 12);
    EXPECT_EQ(notes[2].note, 46);
    EXPECT_EQ(notes[3].note, 12);
    EXPECT_EQ(notes[4].note, 127);
    // In turn: a bar closed after 4 sixteenths, an unknown letter, no length, a zero length, a
    // length that is no number, a key above 127 and a negative octave.
    for (const char* bad : {"A3/4 |", "H3/4", "A3", "A3/0", "A3/x", "A10/1", "Ab-1/1"})
        EXPECT_FALSE(render::parseDemoNotes(bad, notes, error)) << bad;
}

TEST(DemoScore, ThreePartsOfAboutThirtySecondsWithBalancedNotes) {
    const std::vector<render::Track> tracks = render::demoTracks(44100);
    ASSERT_EQ(tracks.size(), 3u);
    std::set<std::string> programs;
    bool bends = false, wheel = false;
    for (const render::Track& track : tracks) {
        EXPECT_GT(track.endFrame, 28 * 44100) << track.name;
        EXPECT_LT(track.endFrame, 36 * 44100) << track.name;
        // Counts open notes for each key: a note-on adds one, a note-off takes one away, and at
        // the end of the track all must be back at 0. The score has to end notes with 0x80, since
        // a note-on of velocity 0 would count as a start.
        int held[128] = {};
        std::int64_t last = 0;
        for (const render::TimedEvent& e : track.events) {
            EXPECT_GE(e.frame, last) << track.name;
            last = e.frame;
            // A program event names its sound in programName, so it skips the checks on MIDI bytes
            // below.
            if (e.kind == render::TimedEvent::Kind::program) {
                programs.insert(e.programName);
                continue;
            }
            const int type = e.bytes[0] & 0xF0;
            if (type == 0x90)
                ++held[e.bytes[1]];
            if (type == 0x80)
                --held[e.bytes[1]];
            // Both flags gather over all tracks, so one part with a bend and another with the
            // wheel (controller 1) are enough.
            bends |= type == 0xE0;
            wheel |= type == 0xB0 && e.bytes[1] == 1;
            EXPECT_LT(e.bytes[1], 128);
            EXPECT_LT(e.bytes[2], 128);
        }
        for (int n = 0; n < 128; ++n)
            EXPECT_EQ(held[n], 0) << track.name << " note " << n;
        // The last event may come up to one second after the end frame of its track.
        EXPECT_LE(last, track.endFrame + 44100) << track.name;
    }
    EXPECT_TRUE(bends);
    EXPECT_TRUE(wheel);
    EXPECT_GE(programs.size(), 4u);
}

} // namespace
