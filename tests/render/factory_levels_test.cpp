// Every factory program played by talvo-render, in float: the designed programs peak at or below
// full scale and sit in one loudness band, so that switching programs in a song does not jump by
// 20 dB or clip. Each group of programs prints its rows of the table of levels.
//
// Loudness is measured on the reference phrase: the RMS of the 50 ms windows that lie within
// 20 dB of the loudest window, the body of the sound with the silences and the tail left out.
// The peak is the larger of the reference phrase's and the wide phrase's, which plays what a
// song may ask of a program: five octaves, velocities from 1 to 127, staccato and legato, and
// held notes under the mod wheel and the full pitch bend.
#include "tests/support/given_programs.h"
#include "tool_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

using namespace render_test;

namespace {

constexpr double kWindowSeconds = 0.05;
constexpr double kWindowRangeDb = 20.0;
constexpr double kHighestPeakDbfs = 0.0;
constexpr double kLoudestDbfs = -9.0;
constexpr double kQuietestDbfs = -20.0;

// Percussive programs whose short decay is their character: the body after each hit is quiet by
// design, so their loudness may sit below the band (the peak bound still holds). Both answer
// velocity on the exponential curve, so the wide phrase's hits at 127 stand about 20 dB above the
// body the reference phrase plays at 100, and the peak bound sets their level.
struct QuietProgram {
    int number;
    double quietestDbfs;
};
const QuietProgram kQuietPrograms[] = {
    {6, -24.0},  // "Clavish": narrow pulses plucked through the resonant filter
    {13, -23.5}, // "Cutch": a saw and noise plucked by the filter envelope
};

// The wide phrase, built here from its events: 120 bpm (the default tempo), 480 ticks per
// quarter, one track on channel 1.
Bytes widePhrase() {
    constexpr int kEighth = 240;
    std::vector<std::tuple<int, int, std::vector<int>>> events; // tick, order, bytes
    int order = 0;
    auto add = [&](int tick, std::vector<int> bytes) {
        events.emplace_back(tick, order++, std::move(bytes));
    };
    auto note = [&](int start, int length, int key, int velocity) {
        add(start, {0x90, key, velocity});
        add(start + length, {0x80, key, 0});
    };
    int tick = 0;
    // Staccato over five octaves: rising with the velocity from 1 to 127, then falling at 127.
    for (int i = 0; i <= 12; ++i, tick += kEighth)
        note(tick, kEighth / 2, 24 + 5 * i, 1 + (126 * i + 6) / 12);
    for (int i = 0; i <= 12; ++i, tick += kEighth)
        note(tick, kEighth / 2, 86 - 5 * i, 127);
    // Legato over five octaves, up and down: each note lets go a 64th after the next one starts.
    for (int i = 0; i < 32; ++i, tick += kEighth / 2)
        note(tick, kEighth / 2 + 30, i < 16 ? 24 + 4 * i : 86 - 4 * (i - 16), i % 2 ? 127 : 100);
    // A low and a high held note: the mod wheel up in its first half; in its second, with the
    // wheel still up, the bend to the top, the bottom and back.
    const int kBends[] = {8192, 12288, 16383, 12288, 8192, 4096, 0, 4096, 8192};
    for (int key : {36, 84}) {
        const int held = 8 * kEighth;
        note(tick, held, key, 127);
        for (int step = 0; step <= 8; ++step) {
            add(tick + step * held / 16, {0xB0, 1, std::min(127, step * 16)});
            add(tick + held / 2 + step * held / 16, {0xE0, kBends[step] & 0x7F, kBends[step] >> 7});
        }
        add(tick + held, {0xB0, 1, 0});
        tick += held + kEighth;
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    TrackBody body;
    int now = 0;
    for (const auto& [at, unused, bytes] : events) {
        appendVariable(body.bytes, std::uint32_t(at - now));
        body.bytes.insert(body.bytes.end(), bytes.begin(), bytes.end());
        now = at;
    }
    body.end();
    return smf(0, 480, {body});
}

struct Levels {
    double peakDbfs;
    double loudnessDbfs;
    double loudestWindowDbfs;
};

double dbfs(double rms) {
    return 20.0 * std::log10(std::max(rms, 1e-12));
}

Levels measure(const std::vector<float>& interleaved, int channels, int rate) {
    const std::size_t window = std::size_t(std::lround(kWindowSeconds * rate)) * channels;
    std::vector<double> meanSquares;
    for (std::size_t start = 0; start + window <= interleaved.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += double(interleaved[i]) * interleaved[i];
        meanSquares.push_back(sum / double(window));
    }
    double peak = 0.0;
    for (float s : interleaved)
        peak = std::max(peak, double(std::fabs(s)));
    const double loudest =
        meanSquares.empty() ? 0.0 : *std::max_element(meanSquares.begin(), meanSquares.end());
    const double threshold = loudest * std::pow(10.0, -kWindowRangeDb / 10.0);
    double sum = 0.0;
    int counted = 0;
    for (double m : meanSquares) {
        if (m >= threshold) {
            sum += m;
            ++counted;
        }
    }
    return {dbfs(peak), dbfs(std::sqrt(counted ? sum / counted : 0.0)), dbfs(std::sqrt(loudest))};
}

bool isGiven(int program) {
    for (const auto& given : talvo::test::kGivenPrograms)
        if (given.number == program)
            return true;
    return false;
}

double quietestFor(int program) {
    for (const QuietProgram& quiet : kQuietPrograms)
        if (quiet.number == program)
            return quiet.quietestDbfs;
    return kQuietestDbfs;
}

// The programs in groups of eight, one test each, so that the groups run side by side.
constexpr int kGroupSize = 8;

class FactoryLevels : public testing::TestWithParam<int> {};

TEST_P(FactoryLevels, DesignedProgramsPeakBelowFullScaleAndShareOneLoudnessBand) {
    TempFolder folder;
    folder.write("wide.mid", widePhrase());
    auto render = [&](const std::string& phrase, int program, Levels& levels) {
        const ToolRun run = runTool({phrase, "--program", std::to_string(program), "--format",
                                     "float", "-q", "-o", "phrase.wav"},
                                    folder.path());
        ASSERT_EQ(run.status, 0) << run.output;
        SF_INFO info;
        const std::vector<float> samples = readFloatWav(folder.file("phrase.wav"), info);
        ASSERT_FALSE(samples.empty());
        levels = measure(samples, info.channels, info.samplerate);
    };
    std::printf("%3s  %-18s %8s %8s %10s %9s\n", "no.", "program", "peak", "(wide)", "loudness",
                "loudest");
    for (int program = GetParam(); program < GetParam() + kGroupSize; ++program) {
        const std::string name = talvo::test::kFactoryNames[program];
        SCOPED_TRACE("program " + std::to_string(program) + " (" + name + ")");
        Levels reference{}, wide{};
        render(TALVO_REFERENCE_PHRASE, program, reference);
        render("wide.mid", program, wide);
        const double peak = std::max(reference.peakDbfs, wide.peakDbfs);
        std::printf("%3d  %-18s %+8.1f %+8.1f %+10.1f %+9.1f%s\n", program, name.c_str(), peak,
                    wide.peakDbfs, reference.loudnessDbfs, reference.loudestWindowDbfs,
                    isGiven(program) ? "  (given)" : "");
        if (isGiven(program))
            continue; // every value fixed; printed for comparison
        EXPECT_LE(peak, kHighestPeakDbfs);
        EXPECT_LE(reference.loudnessDbfs, kLoudestDbfs);
        EXPECT_GE(reference.loudnessDbfs, quietestFor(program));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, FactoryLevels, testing::Range(0, 64, kGroupSize),
                         [](const testing::TestParamInfo<int>& info) {
                             return "From" + std::to_string(info.param);
                         });

} // namespace
