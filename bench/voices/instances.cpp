// Two measurements of a VST 2 plug-in file beyond one voice's speed:
//
//   instances startup [--runs N] [--rate HZ] [--block FRAMES] PLUGIN
//     Time from the entry call to the end of the first resume (entry, effOpen, sample rate,
//     block size, effMainsChanged 1), then to the end of selecting the program and the first
//     processReplacing. The library is loaded once before; each run makes a fresh instance
//     while the first one made stays alive.
//
//   instances memory [--count N] [--seconds S] [--rate HZ] [--block FRAMES] PLUGIN
//     Resident memory each further instance adds: one instance is made and played first (so
//     that whatever the process shares between instances exists), then N more, each playing S
//     seconds of the bench phrase; prints the growth of the resident set over N.
//
//   instances threads [--threads N] [--seconds S] [--rate HZ] [--block FRAMES] PLUGIN
//     N instances, each on its own thread, play the bench phrase at the same time (they start
//     together). Prints each thread's realtime factor (audio seconds per CPU second in the
//     plug-in's calls), their median, the same for one instance alone, and the scaling: the
//     median with N threads over the factor alone (1.0 = linear).
//
// PLUGIN = PATH[:program=N][:NAME=VALUE]... as for side_by_side.
#include "bench/voices/phrase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s startup [--runs N] [--rate HZ] [--block FRAMES] PLUGIN\n"
                 "       %s memory [--count N] [--seconds S] [--rate HZ] [--block FRAMES] "
                 "PLUGIN\n"
                 "       %s threads [--threads N] [--seconds S] [--rate HZ] [--block FRAMES] "
                 "PLUGIN\n",
                 program, program, program);
    return 2;
}

bool parseNumber(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value) && value >= low && value <= high;
}

int startup(const bench::PluginChoice& choice, int runs, double rate, std::int32_t block) {
    std::string error;
    auto library = host::Library::open(choice.path, error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<double> resumed, played;
    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    float* outputs[2] = {left.data(), right.data()};
    // Run 0 makes the first instance, which stays alive through the other runs: they measure
    // further instances, for which whatever the process shares between instances exists.
    std::unique_ptr<host::Plugin> first;
    double firstResumed = 0.0;
    for (int run = 0; run <= runs; ++run) {
        host::HostConfig config;
        config.sampleRate = static_cast<float>(rate);
        config.blockSize = block;
        const double start = bench::wallSeconds();
        auto plugin = host::Plugin::create(*library, config, error);
        if (!plugin) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        plugin->start(static_cast<float>(rate), block);
        const double afterResume = bench::wallSeconds();
        if (choice.program >= 0)
            plugin->dispatch(vst2::effSetProgram, 0, choice.program);
        plugin->processReplacing(nullptr, outputs, block);
        const double afterBlock = bench::wallSeconds();
        if (run == 0) {
            firstResumed = afterResume - start;
            first = std::move(plugin);
            continue;
        }
        resumed.push_back(afterResume - start);
        played.push_back(afterBlock - start);
    }
    const auto worst = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    std::printf("%s, %d runs at %.0f Hz, block %d\n", choice.label().c_str(), runs, rate, block);
    std::printf("first instance: instantiation + first resume %.3f ms; further instances:\n",
                1e3 * firstResumed);
    std::printf("instantiation + first resume:               median %.3f ms, max %.3f ms\n",
                1e3 * bench::median(resumed), 1e3 * worst(resumed));
    std::printf("... + program + first processReplacing:     median %.3f ms, max %.3f ms\n",
                1e3 * bench::median(played), 1e3 * worst(played));
    return 0;
}

// The process's resident set in bytes (0 if unknown).
double residentBytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0.0;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

int memory(const bench::PluginChoice& choice, int count, double seconds, double rate,
           std::int32_t block) {
    const std::vector<bench::TimedEvent> events =
        bench::phraseEvents(bench::Phrase::bassline, seconds, rate);
    const auto frames = static_cast<std::int64_t>(std::floor(seconds * rate + 0.5));
    std::vector<std::unique_ptr<bench::Voice>> voices;
    double before = 0.0;
    for (int i = 0; i <= count; ++i) {
        std::string error;
        auto voice = bench::Voice::create(choice, rate, block, error);
        if (!voice) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        voice->play(events, frames);
        voices.push_back(std::move(voice));
        if (i == 0)
            before = residentBytes();
    }
    const double after = residentBytes();
    std::printf("%s, %d further instances, each played %.2f s at %.0f Hz, block %d\n",
                choice.label().c_str(), count, seconds, rate, block);
    std::printf("resident set: %.0f KiB with one instance, %.0f KiB with %d; %.1f KiB per further "
                "instance\n",
                before / 1024.0, after / 1024.0, count + 1, (after - before) / 1024.0 / count);
    return 0;
}

// Every instance plays the phrase once on its own thread; answers each one's realtime factor.
std::vector<double> playTogether(std::vector<std::unique_ptr<bench::Voice>>& voices,
                                 const std::vector<bench::TimedEvent>& events, std::int64_t frames,
                                 double audioSeconds, double& wall) {
    std::vector<double> factors(voices.size(), 0.0);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t v = 0; v < voices.size(); ++v)
        threads.emplace_back([&, v] {
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            const double cpu = voices[v]->play(events, frames);
            factors[v] = cpu > 0.0 ? audioSeconds / cpu : 0.0;
        });
    while (ready.load() < static_cast<int>(voices.size()))
        std::this_thread::yield();
    const double start = bench::wallSeconds();
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    wall = bench::wallSeconds() - start;
    return factors;
}

int threads(const bench::PluginChoice& choice, int count, double seconds, double rate,
            std::int32_t block) {
    std::vector<std::unique_ptr<bench::Voice>> voices;
    for (int i = 0; i < count; ++i) {
        std::string error;
        auto voice = bench::Voice::create(choice, rate, block, error);
        if (!voice) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        voices.push_back(std::move(voice));
    }
    const std::vector<bench::TimedEvent> events =
        bench::phraseEvents(bench::Phrase::bassline, seconds, rate);
    const auto frames = static_cast<std::int64_t>(std::floor(seconds * rate + 0.5));
    const double audioSeconds = static_cast<double>(frames) / rate;

    // Alone first (the first instance on one thread), then all together.
    std::vector<std::unique_ptr<bench::Voice>> first;
    first.push_back(std::move(voices[0]));
    double wallAlone = 0.0, wallTogether = 0.0;
    playTogether(first, events, frames, audioSeconds, wallAlone); // warm-up
    std::vector<double> aloneFactors, aloneWalls;
    for (int run = 0; run < 3; ++run) {
        aloneFactors.push_back(playTogether(first, events, frames, audioSeconds, wallAlone)[0]);
        aloneWalls.push_back(wallAlone);
    }
    const double alone = bench::median(aloneFactors);
    wallAlone = bench::median(aloneWalls);
    voices[0] = std::move(first[0]);
    const std::vector<double> together =
        playTogether(voices, events, frames, audioSeconds, wallTogether);

    std::printf("%s, bassline %.2f s at %.0f Hz, block %d, %d threads (%u cores online)\n",
                choice.label().c_str(), audioSeconds, rate, block, count,
                std::thread::hardware_concurrency());
    std::printf("thread factors:");
    for (double f : together)
        std::printf(" %.0f", f);
    std::printf("\nalone: %.1f x realtime; together: median %.1f, min %.1f\n", alone,
                bench::median(together), *std::min_element(together.begin(), together.end()));
    std::printf("scaling (median together / alone): %.3f; wall %.3f s alone, %.3f s together "
                "(throughput %.2f x one instance)\n",
                alone > 0.0 ? bench::median(together) / alone : 0.0, wallAlone, wallTogether,
                wallTogether > 0.0 ? count * wallAlone / wallTogether : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage(argv[0]);
    const std::string mode = argv[1];
    if (mode != "startup" && mode != "threads" && mode != "memory")
        return usage(argv[0]);
    double runs = 20.0, count = 16.0, seconds = 20.0, rate = 44100.0, block = 512.0;
    bench::PluginChoice choice;
    bool haveChoice = false;
    for (int i = 2; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strncmp(option, "--", 2) == 0) {
            if (i + 1 >= argc)
                return usage(argv[0]);
            const char* value = argv[++i];
            bool ok = false;
            if (std::strcmp(option, "--runs") == 0)
                ok = parseNumber(value, 1.0, 10000.0, runs) && runs == std::floor(runs);
            else if (std::strcmp(option, "--threads") == 0 || std::strcmp(option, "--count") == 0)
                ok = parseNumber(value, 1.0, 1024.0, count) && count == std::floor(count);
            else if (std::strcmp(option, "--seconds") == 0)
                ok = parseNumber(value, 0.01, 3600.0, seconds);
            else if (std::strcmp(option, "--rate") == 0)
                ok = parseNumber(value, 8000.0, 384000.0, rate);
            else if (std::strcmp(option, "--block") == 0)
                ok = parseNumber(value, 1.0, 65536.0, block) && block == std::floor(block);
            if (!ok) {
                std::fprintf(stderr, "%s: bad value for %s\n", argv[0], option);
                return usage(argv[0]);
            }
        } else {
            std::string error;
            if (haveChoice || !bench::parsePluginChoice(option, choice, error)) {
                std::fprintf(stderr, "%s: %s\n", argv[0],
                             haveChoice ? "one plug-in file only" : error.c_str());
                return 2;
            }
            haveChoice = true;
        }
    }
    if (!haveChoice)
        return usage(argv[0]);
    const auto blockSize = static_cast<std::int32_t>(block);
    if (mode == "startup")
        return startup(choice, static_cast<int>(runs), rate, blockSize);
    if (mode == "memory")
        return memory(choice, static_cast<int>(count), seconds, rate, blockSize);
    return threads(choice, static_cast<int>(count), seconds, rate, blockSize);
}
