// Renders one fixed phrase through several VST 2 plug-in files in one run, interleaved over a
// number of rounds, and prints each file's median realtime factor (audio seconds per CPU second
// spent inside processEvents and processReplacing) and its ratio to the first file's.
//
//   side_by_side [--list] [--seconds S] [--rounds N] [--block FRAMES] [--rate HZ]
//                [--phrase bassline|held|idle] PLUGIN...
//   PLUGIN = PATH[:program=N][:NAME=VALUE]...   (NAME a parameter name, VALUE normalised)
//
// --list prints each file's parameters (names, values, texts) after its settings and stops.
// Pin it to one core for steadier figures: taskset -c 3 side_by_side ...
// Under callgrind, count only the plug-in's calls:
//   valgrind --tool=callgrind --toggle-collect='bench::renderBlock*' side_by_side --rounds 1 ...
#include "bench/voices/phrase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns the exit status for a bad command line, 2, which main passes on; a plug-in that cannot
// be set up ends the run with 1.
int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--list] [--seconds S] [--rounds N] [--block FRAMES] [--rate HZ]\n"
                 "          [--phrase bassline|held|idle] PATH[:program=N][:NAME=VALUE]...\n",
                 program);
    return 2;
}

// The whole text must be one finite number within the inclusive limits; empty text fails because
// strtod does not advance. The value is overwritten even when the result is false, so callers must
// stop on failure.
bool parseNumber(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value) && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv) {
    // All four are doubles so that parseNumber can read each of them; rounds and block are also
    // checked to be whole before they are converted.
    double seconds = 60.0, rounds = 5.0, block = 512.0, rate = 44100.0;
    bench::Phrase phrase = bench::Phrase::bassline;
    bool list = false;
    std::vector<bench::PluginChoice> choices;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--list") == 0) {
            list = true;
            continue;
        }
        // Apart from --list, anything starting with "--" is taken to need a value. Checking here
        // that one follows lets the branches below advance i without a test of their own.
        const bool takesValue = std::strncmp(option, "--", 2) == 0;
        if (takesValue && i + 1 >= argc)
            return usage(argv[0]);
        bool ok = true;
        if (std::strcmp(option, "--seconds") == 0)
            ok = parseNumber(argv[++i], 0.01, 3600.0, seconds);
        else if (std::strcmp(option, "--rounds") == 0)
            ok = parseNumber(argv[++i], 1.0, 1000.0, rounds) && rounds == std::floor(rounds);
        else if (std::strcmp(option, "--block") == 0)
            ok = parseNumber(argv[++i], 1.0, 65536.0, block) && block == std::floor(block);
        else if (std::strcmp(option, "--rate") == 0)
            ok = parseNumber(argv[++i], 8000.0, 384000.0, rate);
        else if (std::strcmp(option, "--phrase") == 0)
            ok = bench::parsePhrase(argv[++i], phrase);
        else if (takesValue)
            ok = false;
        else {
            bench::PluginChoice choice;
            std::string error;
            // parsePluginChoice explains its own failure, so this exits directly instead of
            // passing through the general message below.
            if (!bench::parsePluginChoice(option, choice, error)) {
                std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
                return 2;
            }
            choices.push_back(choice);
        }
        // Unknown options end up here as well. The option pointer still names the flag although i
        // has moved on to its value.
        if (!ok) {
            std::fprintf(stderr, "%s: bad value for %s\n", argv[0], option);
            return usage(argv[0]);
        }
    }
    if (choices.empty())
        return usage(argv[0]);

    const auto blockSize = static_cast<std::int32_t>(block);
    std::vector<std::unique_ptr<bench::Voice>> voices;
    // Every instance is created before anything is rendered, so a bad file or setting stops the
    // run before time is spent on measuring. They all stay loaded until the end.
    for (const bench::PluginChoice& choice : choices) {
        std::string error;
        auto voice = bench::Voice::create(choice, rate, blockSize, error);
        if (!voice) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
        voices.push_back(std::move(voice));
    }
    // Comes after creation because the values shown must reflect the chosen program and settings.
    if (list) {
        for (std::size_t v = 0; v < voices.size(); ++v) {
            host::Plugin& plugin = voices[v]->plugin();
            std::printf("%s\n", choices[v].path.c_str());
            for (int p = 0; p < plugin.effect()->numParams; ++p)
                std::printf("  %3d %-28s %8.4f  %s %s\n", p, plugin.parameterName(p).c_str(),
                            plugin.getParameter(p), plugin.parameterDisplay(p).c_str(),
                            plugin.parameterLabel(p).c_str());
        }
        return 0;
    }

    // One list serves all files and rounds, so each play gets identical input.
    const std::vector<bench::TimedEvent> events = bench::phraseEvents(phrase, seconds, rate);
    // Must round as phraseEvents does, so that its closing events at end - 1 fall on the last
    // rendered frame.
    const auto frames = static_cast<std::int64_t>(std::floor(seconds * rate + 0.5));
    const double audioSeconds = static_cast<double>(frames) / rate;
    std::printf("phrase %s, %.2f s at %.0f Hz, blocks of %d frames, %d rounds\n",
                bench::phraseName(phrase), audioSeconds, rate, blockSize, static_cast<int>(rounds));

    std::vector<std::vector<double>> factors(voices.size());
    std::vector<float> peaks(voices.size(), 0.0f);
    // Each round plays every file once before the next begins, so a slow drift in machine speed
    // touches all files alike instead of favouring one. Instances are not recreated between rounds
    // and carry their state over.
    for (int round = 0; round < static_cast<int>(rounds); ++round)
        for (std::size_t v = 0; v < voices.size(); ++v) {
            const double cpu = voices[v]->play(events, frames);
            // 60 s of audio rendered in 0.5 s of CPU time gives 120. A reading of zero counts as 0
            // rather than dividing by it.
            factors[v].push_back(cpu > 0.0 ? audioSeconds / cpu : 0.0);
            // play replaces the voice's peak every time, so the maximum over the rounds is kept
            // here.
            peaks[v] = std::max(peaks[v], voices[v]->peak());
        }

    std::printf("%-44s %12s %10s %10s %8s\n", "plug-in", "median RTF", "min", "max", "ratio");
    // The first file on the command line is the reference, so the order of arguments matters.
    // Above 1 means less CPU time than the reference: medians of 120 and 90 give the second file
    // 0.750.
    const double first = bench::median(factors[0]);
    for (std::size_t v = 0; v < voices.size(); ++v) {
        const double m = bench::median(factors[v]);
        // Element 0 exists because at least one round is required.
        double low = factors[v][0], high = factors[v][0];
        for (double f : factors[v]) {
            low = std::min(low, f);
            high = std::max(high, f);
        }
        // The silence mark needs a peak of exactly 0 in every round, and is left out for the idle
        // phrase, which plays no notes.
        std::printf("%-44s %12.1f %10.1f %10.1f %8.3f%s\n", choices[v].label().c_str(), m, low,
                    high, first > 0.0 ? m / first : 0.0,
                    phrase != bench::Phrase::idle && peaks[v] == 0.0f ? "  (silent!)" : "");
    }
    return 0;
}
