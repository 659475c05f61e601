// Every factory program played on the reference phrase by talvo-render, in float: the designed
// programs peak at or below full scale and sit in one loudness band, so that switching programs
// in a song does not jump by 20 dB or clip. The run prints the table of levels.
//
// Loudness here is the RMS of the 50 ms windows that lie within 20 dB of the loudest window:
// the body of the sound, with the silences and the tail left out.
#include "tests/support/given_programs.h"
#include "tool_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace render_test;

namespace {

constexpr double kWindowSeconds = 0.05;
constexpr double kWindowRangeDb = 20.0;
constexpr double kHighestPeakDbfs = 0.0;
constexpr double kLoudestDbfs = -9.0;
constexpr double kQuietestDbfs = -20.0;

// Percussive programs whose short decay is their character: the body after each hit is quiet by
// design, so their loudness may sit below the band (the peak bound still holds).
struct QuietProgram {
    int number;
    double quietestDbfs;
};
const QuietProgram kQuietPrograms[] = {
    {6, -23.0}, // "Clavish": narrow pulses plucked through the resonant filter, 20 dB of crest
};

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

TEST(FactoryLevels, DesignedProgramsPeakBelowFullScaleAndShareOneLoudnessBand) {
    TempFolder folder;
    std::printf("%3s  %-18s %8s %10s %9s\n", "no.", "program", "peak", "loudness", "loudest");
    for (int program = 0; program < 64; ++program) {
        const std::string name = talvo::test::kFactoryNames[program];
        SCOPED_TRACE("program " + std::to_string(program) + " (" + name + ")");
        const ToolRun run = runTool({TALVO_REFERENCE_PHRASE, "--program", std::to_string(program),
                                     "--format", "float", "-q", "-o", "phrase.wav"},
                                    folder.path());
        ASSERT_EQ(run.status, 0) << run.output;
        SF_INFO info;
        const std::vector<float> samples = readFloatWav(folder.file("phrase.wav"), info);
        ASSERT_FALSE(samples.empty());
        const Levels levels = measure(samples, info.channels, info.samplerate);
        std::printf("%3d  %-18s %+8.1f %+10.1f %+9.1f%s\n", program, name.c_str(), levels.peakDbfs,
                    levels.loudnessDbfs, levels.loudestWindowDbfs,
                    isGiven(program) ? "  (given)" : "");
        if (isGiven(program))
            continue; // every value fixed; printed for comparison
        EXPECT_LE(levels.peakDbfs, kHighestPeakDbfs);
        EXPECT_LE(levels.loudnessDbfs, kLoudestDbfs);
        EXPECT_GE(levels.loudnessDbfs, quietestFor(program));
    }
}

} // namespace
