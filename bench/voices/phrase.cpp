/*
 * Turns a named phrase into a list of timed MIDI events and measures how much CPU time one plug-in
 * instance needs to render it. A command-line text becomes a PluginChoice, from which
 * Voice::create builds a started, configured instance that owns its output buffers. phraseEvents
 * supplies the events in frame order, and Voice::play depends on that order because it deals them
 * out to blocks with one forward cursor. The same event list can be played by several voices and
 * repeatedly, since play only reads it.
 */
#include "bench/voices/phrase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace bench {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStepSeconds = 0.125; // a 16th note at 120 BPM
constexpr int kStepsPerBar = 16;
// Offsets in semitones above the bar's root: two octaves, no note repeated on the next step,
// so that a legato overlap never releases the note it overlaps.
constexpr int kPattern[kStepsPerBar] = {0, 12, 7, 0, 19, 12, 3, 15, 24, 12, 7, 19, 10, 22, 5, 17};
// One root per bar, repeating every four bars (8 s). With the pattern's offsets of 0 to 24 the
// notes run from 34 to 63, well inside MIDI's 0..127.
constexpr int kRoots[4] = {36, 36, 34, 39};
constexpr double kGapSeconds = 0.02;     // release before the next step
constexpr double kOverlapSeconds = 0.03; // every fourth note: held past the next onset
constexpr double kBendStart = 1.0;       // seconds into every other bar (its third beat)
constexpr double kBendSeconds = 0.5;     // one swoop up and back
constexpr double kControlInterval = 0.005;
constexpr double kWheelCycle = 40.0; // up over 20 s, down over 20 s

// Rounds to the nearest frame: 0.125 s at 44100 Hz is 5512.5 and gives 5513. Callers that compute
// the phrase length themselves must round the same way, or the closing events can miss the last
// frame.
std::int64_t frameAt(double seconds, double rate) {
    return static_cast<std::int64_t>(std::floor(seconds * rate + 0.5));
}

} // namespace

// On an unknown name the result is false and the caller's phrase keeps its value.
bool parsePhrase(const std::string& name, Phrase& phrase) {
    if (name == "bassline")
        phrase = Phrase::bassline;
    else if (name == "held")
        phrase = Phrase::held;
    else if (name == "idle")
        phrase = Phrase::idle;
    else
        return false;
    return true;
}

const char* phraseName(Phrase phrase) {
    switch (phrase) {
    case Phrase::held:
        return "held";
    case Phrase::idle:
        return "idle";
    default:
        return "bassline";
    }
}

std::vector<TimedEvent> phraseEvents(Phrase phrase, double seconds, double rate) {
    std::vector<TimedEvent> events;
    // At least one frame, so that the closing events at end - 1 never get a negative position.
    const std::int64_t end = std::max<std::int64_t>(1, frameAt(seconds, rate));
    if (phrase == Phrase::held) {
        events.push_back({0, 0x90, 45, 100});
        events.push_back({end - 1, 0x80, 45, 0});
    } else if (phrase == Phrase::bassline) {
        events.push_back({0, 0xE0, 0x00, 0x40}); // bend centred
        for (int step = 0;; ++step) {
            const double on = step * kStepSeconds;
            // Steps 3, 7, 11 and 15 of a bar are held over. Step 3 starts at 0.375 s and ends at
            // 0.53 s, after step 4 has begun at 0.5 s; step 0 ends at 0.105 s, before step 1 at
            // 0.125 s.
            const bool legato = step % 4 == 3;
            const double off =
                (step + 1) * kStepSeconds + (legato ? kOverlapSeconds : -kGapSeconds);
            // Releases get later with every step, so the first one that does not fit ends the
            // line. A note is therefore added only together with its release.
            if (frameAt(off, rate) >= end)
                break;
            const int bar = step / kStepsPerBar;
            const auto note =
                static_cast<std::uint8_t>(kRoots[bar % 4] + kPattern[step % kStepsPerBar]);
            // Spreads the velocities over 64..123 in a repeatable way: steps 0, 1 and 2 get 64,
            // 101 and 78. It never reaches 0, which MIDI would read as a note off.
            const auto velocity = static_cast<std::uint8_t>(64 + (step * 37) % 60);
            events.push_back({frameAt(on, rate), 0x90, note, velocity});
            events.push_back({frameAt(off, rate), 0x80, note, 0});
        }
        const double barSeconds = kStepsPerBar * kStepSeconds;
        for (double t = 0.0; frameAt(t, rate) < end; t += kControlInterval) {
            // Pitch bend: every other bar a swoop up and back, from its third beat on.
            const double inBar = std::fmod(t, 2.0 * barSeconds) - barSeconds - kBendStart;
            // The remainder runs over two bars (4 s), less one bar and 1 s, so it is negative
            // until 3 s into each pair of bars. The first swoop thus lies between 3.0 s and 3.5 s.
            if (inBar >= 0.0 && inBar <= kBendSeconds) {
                // 14-bit bend around the centre 8192, sent low seven bits first. At the peak, 3.25
                // s, it is 12288, which goes out as 0x00 and 0x60.
                const int bend =
                    8192 + static_cast<int>(4096.0 * std::sin(kPi * inBar / kBendSeconds));
                events.push_back({frameAt(t, rate), 0xE0, static_cast<std::uint8_t>(bend & 0x7F),
                                  static_cast<std::uint8_t>(bend >> 7)});
            }
            // Modulation wheel: a slow triangle, sent when its 7-bit value changes.
            const double cycle = std::fmod(t, kWheelCycle) / kWheelCycle;
            const int wheel =
                static_cast<int>(127.0 * (cycle < 0.5 ? 2.0 * cycle : 2.0 - 2.0 * cycle));
            // The previous tick's wheel value is worked out afresh instead of being stored. Adding
            // a whole cycle keeps the argument of fmod positive at t = 0.
            const double before =
                std::fmod(t - kControlInterval + kWheelCycle, kWheelCycle) / kWheelCycle;
            const int previous =
                static_cast<int>(127.0 * (before < 0.5 ? 2.0 * before : 2.0 - 2.0 * before));
            // At t = 0 both values are 0, so without the first test the wheel's starting position
            // would not be sent.
            if (t == 0.0 || wheel != previous)
                events.push_back({frameAt(t, rate), 0xB0, 1, static_cast<std::uint8_t>(wheel)});
        }
        // Added last, so that the stable sort leaves it behind any other event on the final frame.
        events.push_back({end - 1, 0xB0, 123, 0});
    }
    // Notes and controllers were added in separate passes, and a held-over release is added before
    // the earlier onset of the next note, so the list needs sorting. Stability keeps the order of
    // adding within a frame: the centred bend at frame 0 stays ahead of the first note.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return events;
}

std::string PluginChoice::label() const {
    // The file and its folder: two builds of one plug-in stay apart.
    std::string name = path;
    // "/a/b/synth.so" becomes "b/synth.so". A slash at position 0 is left alone, as slash - 1
    // would wrap around.
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::size_t before = name.find_last_of('/', slash - 1);
        name = name.substr(before == std::string::npos ? 0 : before + 1);
    }
    if (program >= 0)
        name += " #" + std::to_string(program);
    // to_string writes six decimals, so four characters leave two of them for values in 0..1, cut
    // off rather than rounded: 0.999 shows as 0.99.
    for (const auto& setting : settings)
        name += " " + setting.first + "=" + std::to_string(setting.second).substr(0, 4);
    return name;
}

// The choice is reset first, so nothing survives from an earlier use. After a failure it may hold
// the items read before the bad one.
bool parsePluginChoice(const std::string& text, PluginChoice& choice, std::string& error) {
    choice = PluginChoice{};
    std::size_t start = 0;
    std::size_t colon = text.find(':');
    // The path ends at the first colon, so it cannot contain one itself.
    choice.path = text.substr(0, colon);
    if (choice.path.empty()) {
        error = "no plug-in file in '" + text + "'";
        return false;
    }
    while (colon != std::string::npos) {
        start = colon + 1;
        colon = text.find(':', start);
        const std::string item =
            text.substr(start, colon == std::string::npos ? colon : colon - start);
        // Splitting at the last '=' lets a parameter name contain one: "A=B=0.5" sets "A=B". An
        // empty name is refused.
        const std::size_t equals = item.rfind('=');
        if (equals == std::string::npos || equals == 0) {
            error = "'" + item + "' is not NAME=VALUE";
            return false;
        }
        const std::string name = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        char* endOfNumber = nullptr;
        const double number = std::strtod(value.c_str(), &endOfNumber);
        // The empty text needs its own test, because strtod stops at its terminator just as after
        // a complete number. Trailing characters, "nan" and "inf" are refused too.
        if (value.empty() || *endOfNumber != 0 || !std::isfinite(number)) {
            error = "'" + value + "' is not a number";
            return false;
        }
        if (name == "program") {
            if (number < 0 || number > 10000 || number != std::floor(number)) {
                error = "program must be a whole number from 0";
                return false;
            }
            choice.program = static_cast<int>(number);
        } else {
            if (number < 0.0 || number > 1.0) {
                error = "the value of " + name + " must lie in 0..1";
                return false;
            }
            // Repeated names are kept, and Voice::create applies them in the order given.
            choice.settings.emplace_back(name, static_cast<float>(number));
        }
    }
    return true;
}

std::unique_ptr<Voice> Voice::create(const PluginChoice& choice, double sampleRate,
                                     std::int32_t blockSize, std::string& error) {
    // The constructor is private, which rules out make_unique. On an early return the partly built
    // voice is destroyed, plugin_ before library_ because members go in reverse order of
    // declaration, so the code outlives the instance.
    std::unique_ptr<Voice> voice(new Voice());
    voice->library_ = host::Library::open(choice.path, error);
    if (!voice->library_)
        return nullptr;
    host::HostConfig config;
    config.sampleRate = static_cast<float>(sampleRate);
    config.blockSize = blockSize;
    voice->plugin_ = host::Plugin::create(*voice->library_, config, error);
    if (!voice->plugin_)
        return nullptr;
    host::Plugin& plugin = *voice->plugin_;
    if (plugin.effect()->numOutputs < 1) {
        error = choice.path + ": no outputs";
        return nullptr;
    }
    plugin.start(static_cast<float>(sampleRate), blockSize);
    // The program comes before the settings, since selecting one would replace parameter values
    // set earlier.
    if (choice.program >= 0) {
        if (choice.program >= plugin.effect()->numPrograms) {
            error = choice.path + ": no program " + std::to_string(choice.program);
            return nullptr;
        }
        plugin.dispatch(vst2::effSetProgram, 0, choice.program);
    }
    for (const auto& setting : choice.settings) {
        int found = -1;
        // Exact comparison with the reported names; the first match ends the search.
        for (int i = 0; i < plugin.effect()->numParams && found < 0; ++i)
            if (plugin.parameterName(i) == setting.first)
                found = i;
        if (found < 0) {
            error = choice.path + ": no parameter named '" + setting.first + "'";
            return nullptr;
        }
        plugin.setParameter(found, setting.second);
    }
    voice->blockSize_ = blockSize;
    // Room for any plug-in's outputs (the peers have two, a few have more).
    const auto outputs = static_cast<std::size_t>(std::max(2, plugin.effect()->numOutputs));
    // left_ has one block for each output, and at least two. play sends output 1 to right_ and
    // output i to offset i * blockSize, so output 2 starts two blocks in.
    voice->left_.assign(static_cast<std::size_t>(blockSize) * outputs, 0.0f);
    voice->right_.assign(static_cast<std::size_t>(blockSize), 0.0f);
    plugin.clearCalls();
    return voice;
}

void renderBlock(host::Plugin& plugin, vst2::VstEvents* events, float** outputs,
                 std::int32_t frames) {
    // Events go in before rendering because their offsets count from the start of the block about
    // to be rendered. A null pointer means the block has none.
    if (events)
        plugin.processEvents(events);
    plugin.processReplacing(nullptr, outputs, frames);
}

double Voice::play(const std::vector<TimedEvent>& events, std::int64_t frames) {
    // The blocks' event lists are made before the clock starts: only the plug-in's calls count.
    const std::int64_t blocks = (frames + blockSize_ - 1) / blockSize_;
    std::vector<host::MidiEvents> lists;
    std::vector<bool> hasEvents(static_cast<std::size_t>(blocks), false);
    lists.reserve(static_cast<std::size_t>(blocks));
    std::size_t next = 0;
    for (std::int64_t b = 0; b < blocks; ++b) {
        lists.emplace_back(8);
        const std::int64_t start = b * blockSize_;
        // Each event goes to the block holding its frame, as an offset from that block's start:
        // frame 5513 with blocks of 512 lands in block 10 at offset 393. The cursor never goes
        // back, so an event out of order would get a negative offset.
        for (; next < events.size() && events[next].frame < start + blockSize_; ++next) {
            const TimedEvent& e = events[next];
            lists.back().add(static_cast<vst2::VstInt32>(e.frame - start), e.status, e.data1,
                             e.data2);
            hasEvents[static_cast<std::size_t>(b)] = true;
        }
    }
    // Pointers are taken only after all lists are filled. Blocks without events keep null, which
    // makes renderBlock skip processEvents.
    std::vector<vst2::VstEvents*> pointers(static_cast<std::size_t>(blocks), nullptr);
    for (std::int64_t b = 0; b < blocks; ++b)
        if (hasEvents[static_cast<std::size_t>(b)])
            pointers[static_cast<std::size_t>(b)] = lists[static_cast<std::size_t>(b)].get();

    const int outputCount = std::max(2, plugin_->effect()->numOutputs);
    std::vector<float*> outputs(static_cast<std::size_t>(outputCount));
    for (int i = 0; i < outputCount; ++i)
        outputs[static_cast<std::size_t>(i)] =
            i == 1 ? right_.data() : left_.data() + static_cast<std::size_t>(i) * blockSize_;

    host::Plugin& plugin = *plugin_;
    float peak = 0.0f;
    const double startCpu = threadCpuSeconds();
    for (std::int64_t b = 0; b < blocks; ++b) {
        // The last block may be shorter: 488 frames for 1000 in blocks of 512.
        const auto length =
            static_cast<std::int32_t>(std::min<std::int64_t>(blockSize_, frames - b * blockSize_));
        renderBlock(plugin, pointers[static_cast<std::size_t>(b)], outputs.data(), length);
        plugin.clearCalls();
        peak = std::max(peak, std::fabs(left_[static_cast<std::size_t>(length) - 1]));
    }
    const double cpu = threadCpuSeconds() - startCpu;
    peak_ = peak;
    return cpu;
}

double threadCpuSeconds() {
    timespec t{};
    // Counts only the calling thread: time spent waiting or preempted is left out, and so is work
    // a plug-in does on threads of its own.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double wallSeconds() {
    timespec t{};
    // Unaffected by changes to the system date. Its origin is arbitrary, so only differences
    // between two readings mean anything.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Takes a copy because it sorts. An even count averages the middle pair, so 4, 1, 3, 2 gives 2.5;
// an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

} // namespace bench
