// What a careless or hostile host does to the plug-in, run against the built plug-in file through
// the host library only. Every area draws from one seeded generator, so a failure is replayed with
// --seed. Prints one line per area and a closing "N passed, N failed" line.
#include "host/host.h"
#include "params/param_id.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/host_windows.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using talvo::kNumParameters;
using talvo::kRelease;
using test_support::allocationCountingAvailable;
using test_support::AllocationWindow;
using vst2::VstInt32;

// A small generator of our own, so that a seed replays the same run with any standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Uniform in lo .. hi, both included.
    int range(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    float unit() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    std::uint64_t state_;
};

struct Options {
    std::uint64_t seed = 20261222;
    double soakSeconds = 120.0; // audio seconds; an hour with --soak-seconds 3600
    int scale = 1;              // multiplies the case counts
    std::string plugin = TALVO_PLUGIN_PATH;
    std::string area; // only this area (parameters, blocks, midi, instances, soak); "" all
};

class Results {
public:
    void check(bool ok, const char* area, const std::string& what) {
        if (ok) {
            ++passed_;
            return;
        }
        ++failed_;
        if (failed_ <= 40)
            std::printf("FAIL [%s] %s\n", area, what.c_str());
    }
    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    int passed_ = 0;
    int failed_ = 0;
};

// Values a host may send as a parameter: in range, on the edges, and garbage.
float parameterValue(Random& random, bool& inRange) {
    static const float specials[] = {0.0f,
                                     0.5f,
                                     1.0f,
                                     -1.0f,
                                     2.0f,
                                     1e30f,
                                     -1e30f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::denorm_min(),
                                     -std::numeric_limits<float>::denorm_min(),
                                     1e-39f};
    if (random.chance(60)) {
        inRange = true;
        return random.unit();
    }
    const float value = specials[random.range(0, sizeof(specials) / sizeof(specials[0]) - 1)];
    inRange = value >= 0.0f && value <= 1.0f;
    return value;
}

// Output arrays with a guard zone behind the frames the plug-in may write.
class Outputs {
public:
    static constexpr int kGuard = 64;
    static constexpr float kSentinel = 12345.5f;

    void prepare(int frames, bool adding) {
        frames_ = frames;
        for (auto& channel : channels_) {
            channel.assign(static_cast<std::size_t>(frames) + kGuard, kSentinel);
            for (int k = 0; k < frames; ++k)
                channel[k] = adding ? 0.25f : kSentinel;
        }
        pointers_[0] = channels_[0].data();
        pointers_[1] = channels_[1].data();
    }
    float** get() { return pointers_; }
    bool guardIntact() const {
        for (const auto& channel : channels_)
            for (int k = frames_; k < frames_ + kGuard; ++k)
                if (channel[k] != kSentinel)
                    return false;
        return true;
    }
    // Every written frame finite, not a denormal, and both channels alike; else the first frame
    // that is not, for the message.
    int firstUnsound(float offset) const {
        for (int k = 0; k < frames_; ++k) {
            const float left = channels_[0][k] - offset;
            if (!std::isfinite(left) || std::fpclassify(left) == FP_SUBNORMAL)
                return k;
            if (channels_[1][k] != channels_[0][k])
                return k;
        }
        return -1;
    }
    std::string describe(int k) const {
        char text[96];
        std::snprintf(text, sizeof text, "frame %d of %d: %g / %g", k, frames_,
                      static_cast<double>(channels_[0][k]), static_cast<double>(channels_[1][k]));
        return text;
    }
    bool silent(float offset) const {
        for (int k = 0; k < frames_; ++k)
            if (channels_[0][k] != offset || channels_[1][k] != offset)
                return false;
        return true;
    }
    float peak(float offset) const {
        float value = 0.0f;
        for (int k = 0; k < frames_; ++k)
            value = std::fmax(value, std::fabs(channels_[0][k] - offset));
        return value;
    }

private:
    std::vector<float> channels_[2];
    float* pointers_[2] = {};
    int frames_ = 0;
};

// One plug-in instance under test, with what the suite knows about its state.
struct Subject {
    std::unique_ptr<host::Plugin> plugin;
    Outputs outputs;
    host::MidiEvents events{2048};
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 512;
    bool clean = true; // every parameter value since the last program change lay in 0..1
    // The plug-in keeps every value it is sent in the current program's record, garbage too, so
    // selecting a program whose record took garbage brings the garbage back.
    int program = 0;
    bool pollutedProgram[64] = {};
    bool editorOpen = false;
    void* editorWindow = nullptr; // the host's window for the editor, kept between opens; or null

    void sent(int index, bool inRange) {
        if (!inRange && index >= 0 && index < kNumParameters) {
            clean = false;
            pollutedProgram[program] = true;
        }
    }
    void selected(int number) {
        if (number < 0 || number >= 64)
            return;
        program = number;
        clean = !pollutedProgram[number];
    }

    // Renders one block with the given process form; checks the guard zone and, while clean, that
    // the output is finite. Allocation on the audio thread is counted around the calls.
    void render(Results& results, const char* area, int frames, bool replacing) {
        outputs.prepare(frames, !replacing);
        vst2::VstEvents* list = events.size() > 0 ? events.get() : nullptr;
        long allocations = 0;
        plugin->clearCalls(); // the host's own record of calls must not grow inside the window
        {
            AllocationWindow window;
            if (list)
                plugin->processEvents(list);
            if (replacing)
                plugin->processReplacing(nullptr, outputs.get(), frames);
            else
                plugin->process(nullptr, outputs.get(), frames);
            allocations = window.count();
        }
        events.clear();
        results.check(outputs.guardIntact(), area,
                      "wrote past the frame count " + std::to_string(frames));
        if (allocationCountingAvailable())
            results.check(allocations == 0, area,
                          std::to_string(allocations) + " allocations on the audio thread");
        if (clean) {
            const int unsound = outputs.firstUnsound(replacing ? 0.0f : 0.25f);
            results.check(unsound < 0, area,
                          "non-finite, denormal or unequal output with clean parameters, " +
                              (unsound < 0 ? std::string() : outputs.describe(unsound)));
        }
    }
};

std::unique_ptr<Subject> makeSubject(const host::Library& library, Results& results,
                                     const char* area, bool namedHost = false) {
    host::HostConfig config;
    if (namedHost) {
        config.vendor = "Steinberg";
        config.product = "Cubase VST";
    }
    std::string error;
    auto subject = std::make_unique<Subject>();
    subject->plugin = host::Plugin::create(library, config, error);
    results.check(subject->plugin != nullptr, area, "instance could not be created: " + error);
    if (!subject->plugin)
        return nullptr;
    subject->plugin->start(subject->sampleRate, subject->blockSize);
    return subject;
}

void addRandomMidi(Random& random, Subject& subject, int frames, int count) {
    for (int i = 0; i < count; ++i) {
        const int kind = random.range(0, 99);
        const VstInt32 delta = random.chance(80) ? random.range(0, frames > 0 ? frames - 1 : 0)
                                                 : random.range(-1000, 3 * frames + 10);
        if (kind < 85) {
            // Any status, and data bytes that may carry bit 7.
            const auto status = static_cast<std::uint8_t>(random.range(0, 255));
            const auto data1 = static_cast<std::uint8_t>(random.range(0, 255));
            const auto data2 = static_cast<std::uint8_t>(random.range(0, 255));
            subject.events.add(delta, status, data1, data2);
        } else {
            vst2::VstEvent event{};
            event.type = kind < 92 ? vst2::kVstSysExType : random.range(-3, 20);
            event.byteSize = random.range(-8, 64);
            event.deltaFrames = delta;
            for (auto& byte : event.data)
                byte = static_cast<char>(random.range(0, 255));
            subject.events.addEvent(event);
        }
    }
}

// Frames until an engine with this "Release" value must be asleep after the last key.
long sleepDeadline(float releaseValue, float sampleRate) {
    const double release = 0.005 * std::pow(599.0, static_cast<double>(releaseValue));
    return static_cast<long>(release * sampleRate * 4.8) + 1;
}

// All keys up (a note-off per key, or controller 123), then the voice must fall silent and the
// engine asleep (exact zeros from processReplacing) within the time "Release" gives.
void checkFallsAsleep(Random& random, Subject& subject, Results& results, const char* area) {
    const bool allNotesOff = random.chance(50);
    if (allNotesOff) {
        subject.events.add(0, 0xB0 | random.range(0, 15), 123, 0);
    } else {
        for (int note = 0; note < 128; ++note)
            subject.events.add(0, 0x80 | random.range(0, 15), note, 0);
    }
    const float release = subject.plugin->getParameter(kRelease);
    // A record that took garbage may leave "Release" outside the times a host can set (hours, or
    // none at all): nothing bounds the wait then.
    if (!(release >= 0.0f && release <= 1.0f))
        return;
    const long deadline = sleepDeadline(release, subject.sampleRate);
    const int block = subject.blockSize;
    long rendered = 0;
    bool asleep = false;
    while (rendered <= deadline + 2L * block) {
        subject.render(results, area, block, true);
        rendered += block;
        if (rendered > deadline + block) {
            asleep = subject.outputs.silent(0.0f);
            if (asleep)
                break;
        }
    }
    results.check(asleep, area,
                  std::string("not asleep ") + std::to_string(rendered) + " frames after " +
                      (allNotesOff ? "controller 123" : "releasing every key") + " (deadline " +
                      std::to_string(deadline) + ")");
}

// The sleep check wants a program whose record took no garbage, if one is left.
void selectCleanProgram(Random& random, Subject& subject) {
    int last = random.range(0, 63);
    for (int tries = 0; tries < 64 && subject.pollutedProgram[last]; ++tries)
        last = (last + 1) % 64;
    subject.plugin->dispatch(vst2::effSetProgram, 0, last);
    subject.selected(last);
}

void runParameters(const host::Library& library, Random& random, Results& results, int cases) {
    const char* area = "parameters";
    auto subject = makeSubject(library, results, area);
    if (!subject)
        return;
    auto& plugin = *subject->plugin;
    char text[256];
    for (int i = 0; i < cases; ++i) {
        const int action = random.range(0, 99);
        if (action < 45) {
            bool inRange = true;
            const int index = random.range(-5, 70);
            const float value = parameterValue(random, inRange);
            plugin.setParameter(index, value);
            subject->sent(index, inRange);
        } else if (action < 55) {
            const int program = random.range(-3, 70);
            plugin.dispatch(vst2::effSetProgram, 0, program);
            subject->selected(program);
            if (program >= 0 && program < 64) {
                // A program change after garbage must give a clean, finite voice at once.
                subject->events.add(0, 0x90, random.range(30, 90), random.range(1, 127));
                subject->render(results, area, subject->blockSize, true);
            }
        } else if (action < 70) {
            const int index = random.range(-5, 70);
            const VstInt32 opcodes[] = {vst2::effGetParamName, vst2::effGetParamLabel,
                                        vst2::effGetParamDisplay};
            const VstInt32 opcode = opcodes[random.range(0, 2)];
            std::memset(text, 0x5A, sizeof text);
            plugin.dispatch(opcode, index, 0, text);
            // Labels and display texts fit the 8 bytes every host gives; names fit 32.
            const std::size_t limit = opcode == vst2::effGetParamName ? 32 : 8;
            const void* terminator = std::memchr(text, 0, limit);
            results.check(terminator != nullptr, area,
                          "text of parameter " + std::to_string(index) + " (opcode " +
                              std::to_string(opcode) + ") not terminated within " +
                              std::to_string(limit) + " bytes");
            bool untouched = true;
            for (std::size_t k = limit; k < sizeof text; ++k)
                untouched = untouched && text[k] == 0x5A;
            results.check(untouched, area, "text written past " + std::to_string(limit) + " bytes");
            const float value = plugin.getParameter(index);
            if (index < 0 || index >= kNumParameters)
                results.check(value == 0.0f, area, "getParameter of a missing index not 0");
        } else if (action < 75) {
            // A host (or an editor) setting parameters on its own thread while blocks render.
            struct Change {
                int index;
                float value;
            };
            std::vector<Change> changes(static_cast<std::size_t>(random.range(50, 400)));
            for (Change& change : changes) {
                bool inRange = true;
                change = {random.range(-5, 70), parameterValue(random, inRange)};
                subject->sent(change.index, inRange);
            }
            subject->events.add(0, 0x90, random.range(30, 90), random.range(1, 127));
            std::thread setter([&plugin, &changes] {
                for (const Change& change : changes)
                    plugin.setParameter(change.index, change.value);
            });
            for (int block = random.range(1, 6); block > 0; --block)
                subject->render(results, area, subject->blockSize, random.chance(70));
            setter.join();
        } else {
            if (random.chance(40))
                subject->events.add(random.range(0, subject->blockSize - 1), 0x90,
                                    random.range(20, 100), random.range(1, 127));
            if (random.chance(20))
                subject->events.add(random.range(0, subject->blockSize - 1), 0x80,
                                    random.range(20, 100), 0);
            subject->render(results, area, random.range(0, 2 * subject->blockSize),
                            random.chance(70));
        }
    }
    selectCleanProgram(random, *subject);
    checkFallsAsleep(random, *subject, results, area);
}

void runBlocks(const host::Library& library, Random& random, Results& results, int cases) {
    const char* area = "blocks";
    for (const bool named : {false, true}) {
        auto subject = makeSubject(library, results, area, named);
        if (!subject)
            continue;
        auto& plugin = *subject->plugin;
        plugin.dispatch(vst2::effSetProgram, 0, random.range(0, 63));
        for (int i = 0; i < cases; ++i) {
            if (random.chance(8)) {
                const float rate = static_cast<float>(random.range(8000, 192000));
                const VstInt32 block =
                    random.chance(50) ? random.range(1, 8192) : (1 << random.range(0, 13));
                const bool mains = random.chance(50);
                if (mains)
                    plugin.dispatch(vst2::effMainsChanged, 0, 0);
                plugin.config().sampleRate = rate;
                plugin.config().blockSize = block;
                plugin.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
                plugin.dispatch(vst2::effSetBlockSize, 0, block);
                if (mains)
                    plugin.dispatch(vst2::effMainsChanged, 0, 1);
                subject->sampleRate = rate;
                subject->blockSize = block;
            }
            const int frames = random.range(0, 4 * subject->blockSize);
            if (random.chance(30))
                subject->events.add(random.range(0, frames > 0 ? frames - 1 : 0), 0x90,
                                    random.range(20, 100), random.range(1, 127));
            if (random.chance(15))
                subject->events.add(random.range(0, frames > 0 ? frames - 1 : 0), 0x80,
                                    random.range(20, 100), 0);
            subject->render(results, area, frames, random.chance(60));
        }
        // Back to a usual size, so the asleep check does not take forever at one frame a block.
        plugin.config().blockSize = 512;
        plugin.dispatch(vst2::effMainsChanged, 0, 0);
        plugin.dispatch(vst2::effSetBlockSize, 0, 512);
        plugin.dispatch(vst2::effMainsChanged, 0, 1);
        subject->blockSize = 512;
        checkFallsAsleep(random, *subject, results, area);
    }
}

void runMidi(const host::Library& library, Random& random, Results& results, int cases) {
    const char* area = "midi";
    auto subject = makeSubject(library, results, area);
    if (!subject)
        return;
    for (int i = 0; i < cases; ++i) {
        subject->plugin->dispatch(vst2::effSetProgram, 0, random.range(0, 63));
        const int lists = random.range(1, 6);
        for (int list = 0; list < lists; ++list) {
            const int frames = random.range(0, 2 * subject->blockSize);
            const int count = random.chance(10) ? random.range(256, 2000) : random.range(0, 40);
            if (random.chance(15)) {
                // A storm of notes on every channel.
                for (int n = 0; n < count; ++n)
                    subject->events.add(random.range(0, frames > 0 ? frames - 1 : 0),
                                        static_cast<std::uint8_t>(0x90 | random.range(0, 15)),
                                        random.range(0, 127), random.range(0, 127));
            } else {
                addRandomMidi(random, *subject, frames, count);
            }
            subject->render(results, area, frames, random.chance(70));
        }
        checkFallsAsleep(random, *subject, results, area);
    }
}

// What the instances area did to the editors, for the summary line.
struct EditorTally {
    long opened = 0;
    long openedInWindow = 0;
    long idles = 0;
    long inputs = 0;
    long automations = 0; // parameter changes the editor sent the host
    long changesWhileOpen = 0;
};

// A host's use of one instance's editor: opened without a window or (when a display is there) in
// a window of the host's, idled, fed parameter and program changes and user input while blocks
// render, closed, and now and then treated carelessly. The draws from the generator are the same
// with or without a display, so a seed replays the same host calls either way.
class EditorHost {
public:
    EditorHost(HostWindows* windows, Random& random, Results& results, const char* area)
        : windows_(windows), random_(random), results_(results), area_(area) {}

    void open(Subject& subject) {
        auto& plugin = *subject.plugin;
        vst2::ERect* rect = nullptr;
        plugin.dispatch(vst2::effEditGetRect, 0, 0, &rect);
        results_.check(rect && rect->right - rect->left == 640 && rect->bottom - rect->top == 580,
                       area_, "effEditGetRect did not give a 640 x 580 rectangle");
        const bool inWindow = random_.chance(75);
        const int screen = random_.range(0, 1);
        if (windows_ && inWindow && !subject.editorWindow)
            subject.editorWindow = windows_->create(screen % windows_->screens());
        void* window = windows_ && inWindow ? subject.editorWindow : nullptr;
        const auto opened = plugin.dispatch(vst2::effEditOpen, 0, 0, window);
        results_.check(opened == 1, area_,
                       std::string("effEditOpen answered ") + std::to_string(opened) +
                           (window ? " with a window" : " without a window"));
        subject.editorOpen = true;
        ++tally.opened;
        if (window)
            ++tally.openedInWindow;
    }

    void close(Subject& subject) {
        auto& plugin = *subject.plugin;
        plugin.dispatch(vst2::effEditClose);
        if (random_.chance(10))
            plugin.dispatch(vst2::effEditClose); // a second close
        subject.editorOpen = false;
        // Some hosts keep their window for the next open, some make a new one.
        if (random_.chance(50))
            dropWindow(subject);
    }

    // The host's window destroyed under the open editor, as a careless host does on quitting.
    void pullWindowAway(Subject& subject) { dropWindow(subject); }

    // The host's idle timer, and a look at what the editor sent the host meanwhile.
    void idle(Subject& subject) {
        subject.plugin->dispatch(vst2::effEditIdle);
        ++tally.idles;
        for (const host::HostCall& call : subject.plugin->calls()) {
            if (call.opcode != vst2::audioMasterAutomate)
                continue;
            ++tally.automations;
            results_.check(call.index >= 0 && call.index < kNumParameters, area_,
                           "the editor automated parameter " + std::to_string(call.index));
            if (subject.clean)
                results_.check(call.opt >= 0.0f && call.opt <= 1.0f, area_,
                               "the editor automated parameter " + std::to_string(call.index) +
                                   " with " + std::to_string(call.opt) + ", outside 0 .. 1");
        }
        subject.plugin->clearCalls();
    }

    // A burst of what may happen while the editor is open, between and around blocks.
    void exercise(Subject& subject) {
        auto& plugin = *subject.plugin;
        plugin.clearCalls();
        for (int step = random_.range(1, 10); step > 0; --step) {
            const int action = random_.range(0, 99);
            if (action < 25) {
                idle(subject);
            } else if (action < 50) {
                // Automation played back by the host, on its audio thread: the editor learns of
                // it without allocating.
                bool inRange = true;
                const int index = random_.range(-5, 70);
                const float value = parameterValue(random_, inRange);
                long allocations = 0;
                {
                    AllocationWindow window;
                    plugin.setParameter(index, value);
                    allocations = window.count();
                }
                subject.sent(index, inRange);
                ++tally.changesWhileOpen;
                if (allocationCountingAvailable())
                    results_.check(allocations == 0, area_,
                                   std::to_string(allocations) +
                                       " allocations in setParameter with the editor open");
            } else if (action < 60) {
                const int program = random_.range(-3, 70);
                plugin.dispatch(vst2::effSetProgram, 0, program);
                subject.selected(program);
                ++tally.changesWhileOpen;
            } else if (action < 88) {
                userInput(subject);
            } else {
                subject.events.add(0, 0x90, random_.range(30, 90), random_.range(1, 127));
                subject.render(results_, area_, subject.blockSize, random_.chance(50));
            }
        }
        idle(subject);
    }

    // Destroys the instance first, then the host's window it had (the editor's child window goes
    // with the instance).
    void retire(std::unique_ptr<Subject>& subject) {
        void* window = subject->editorWindow;
        subject.reset();
        if (window)
            windows_->destroy(window);
    }

    EditorTally tally;

private:
    void dropWindow(Subject& subject) {
        if (subject.editorWindow)
            windows_->destroy(subject.editorWindow);
        subject.editorWindow = nullptr;
    }

    // A press, release, drag, wheel notch or key at a random point or on a control that takes
    // it (number fields, the about box, a switch, a knob).
    void userInput(Subject& subject) {
        static const int targets[][2] = {{34, 114}, {104, 114}, {174, 114}, {34, 534},
                                         {90, 534}, {146, 534}, {300, 60},  {244, 240},
                                         {608, 58}, {34, 170},  {538, 268}, {482, 114}};
        const int kinds = 5;
        const auto input = static_cast<HostWindows::Input>(random_.range(0, kinds - 1));
        int x = random_.range(-10, 650);
        int y = random_.range(-10, 590);
        if (random_.chance(60)) {
            const int t = random_.range(0, sizeof targets / sizeof targets[0] - 1);
            const int nudge = random_.range(-4, 4);
            const int drag = random_.range(-30, 30); // a drag goes up or down from the control
            x = targets[t][0] + nudge;
            y = targets[t][1] + (input == HostWindows::Input::Drag ? drag : nudge);
        }
        const int detail = random_.range(0, 99);
        if (subject.editorWindow && windows_->send(subject.editorWindow, input, x, y, detail))
            ++tally.inputs;
    }

    HostWindows* windows_;
    Random& random_;
    Results& results_;
    const char* area_;
};

void runInstances(const host::Library& library, Random& random, Results& results, int cases) {
    const char* area = "instances";
    auto windows = HostWindows::connect();
    EditorHost editors(windows.get(), random, results, area);
    std::vector<std::unique_ptr<Subject>> alive;
    auto any = [&]() -> Subject& {
        return *alive[random.range(0, static_cast<int>(alive.size()) - 1)];
    };
    for (int i = 0; i < cases; ++i) {
        const int action = random.range(0, 99);
        if (action < 20 || alive.empty()) {
            if (alive.size() < 8) {
                auto subject = makeSubject(library, results, area);
                if (subject) {
                    subject->plugin->dispatch(vst2::effSetProgram, 0, random.range(0, 63));
                    alive.push_back(std::move(subject));
                }
            }
        } else if (action < 32) {
            // Destroyed whether its editor is open or not.
            const int victim = random.range(0, static_cast<int>(alive.size()) - 1);
            editors.retire(alive[victim]);
            alive.erase(alive.begin() + victim);
        } else if (action < 38) {
            auto& plugin = *any().plugin;
            plugin.dispatch(vst2::effOpen);
            plugin.dispatch(vst2::effMainsChanged, 0, 0);
            plugin.dispatch(vst2::effMainsChanged, 0, 1);
        } else if (action < 43) {
            // Opened, used and closed within one call of the host's, without a window.
            Subject& subject = any();
            if (subject.editorOpen)
                continue;
            auto& plugin = *subject.plugin;
            vst2::ERect* rect = nullptr;
            plugin.dispatch(vst2::effEditGetRect, 0, 0, &rect);
            plugin.dispatch(vst2::effEditOpen, 0, 0, nullptr);
            plugin.dispatch(vst2::effEditIdle);
            plugin.setParameter(random.range(0, kNumParameters - 1), random.unit());
            plugin.dispatch(vst2::effEditIdle);
            plugin.dispatch(vst2::effEditClose);
        } else if (action < 55) {
            Subject& subject = any();
            if (!subject.editorOpen)
                editors.open(subject);
            else if (random.chance(15))
                editors.open(subject); // opened again without a close
            else
                editors.close(subject);
        } else if (action < 57) {
            Subject& subject = any();
            if (subject.editorOpen)
                editors.pullWindowAway(subject);
        } else if (action < 75) {
            Subject& subject = any();
            if (!subject.editorOpen)
                editors.open(subject);
            editors.exercise(subject);
        } else {
            for (auto& subject : alive) {
                if (random.chance(50))
                    subject->events.add(0, 0x90, random.range(30, 90), 100);
                subject->render(results, area, subject->blockSize, random.chance(50));
                if (subject->editorOpen)
                    editors.idle(*subject);
            }
        }
    }
    for (auto& subject : alive) {
        selectCleanProgram(random, *subject);
        checkFallsAsleep(random, *subject, results, area);
        if (subject->editorOpen && random.chance(50))
            editors.close(*subject); // the rest is destroyed with its editor open
    }
    for (auto& subject : alive)
        editors.retire(subject);
    const EditorTally& tally = editors.tally;
    std::printf("instances: editor opened %ld times, %ld in a window of the host's%s; %ld idles, "
                "%ld inputs giving %ld automations, %ld parameter or program changes while open\n",
                tally.opened, tally.openedInWindow, windows ? "" : " (no X display)", tally.idles,
                tally.inputs, tally.automations, tally.changesWhileOpen);
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A looping phrase over every factory program in turn, with the cost per block sampled: the
// figures are printed (a benchmark's business), the sound is checked.
void runSoak(const host::Library& library, Random& random, Results& results, double seconds) {
    const char* area = "soak";
    auto subject = makeSubject(library, results, area);
    if (!subject)
        return;
    auto& plugin = *subject->plugin;
    const int block = subject->blockSize;
    const long totalBlocks = static_cast<long>(seconds * subject->sampleRate / block);
    const long blocksPerProgram = std::max(1L, totalBlocks / 64);
    // Eight notes a bar at 120 bpm, then a rest long enough for a release tail.
    const int stepFrames = static_cast<int>(subject->sampleRate * 0.25);
    static const int phrase[] = {36, 48, 43, 46, 36, 55, 51, 0, 0, 0, 0, 0};
    const int steps = sizeof(phrase) / sizeof(phrase[0]);
    long frame = 0;
    int held = 0;
    double startCost = 0.0, endCost = 0.0, worstBlock = 0.0;
    long sampled = 0, startSamples = 0, endSamples = 0;
    float peak = 0.0f;
    for (long b = 0; b < totalBlocks; ++b) {
        if (b % blocksPerProgram == 0)
            plugin.dispatch(vst2::effSetProgram, 0,
                            static_cast<VstInt32>((b / blocksPerProgram) % 64));
        for (int k = 0; k < block; ++k, ++frame) {
            if (frame % stepFrames != 0)
                continue;
            const int note = phrase[(frame / stepFrames) % steps];
            if (held)
                subject->events.add(k, 0x80, held, 0);
            held = note;
            if (note)
                subject->events.add(k, 0x90, note + random.range(0, 1) * 12, 100);
        }
        const double before = threadSeconds();
        subject->render(results, area, block, true);
        const double cost = threadSeconds() - before;
        peak = std::fmax(peak, subject->outputs.peak(0.0f));
        worstBlock = std::fmax(worstBlock, cost);
        ++sampled;
        if (b < totalBlocks / 10) {
            startCost += cost;
            ++startSamples;
        } else if (b >= totalBlocks - totalBlocks / 10) {
            endCost += cost;
            ++endSamples;
        }
    }
    results.check(peak > 0.01f && peak < 16.0f, area,
                  "peak level " + std::to_string(peak) + " outside 0.01 .. 16");
    const double perBlockStart = startSamples ? 1e6 * startCost / startSamples : 0.0;
    const double perBlockEnd = endSamples ? 1e6 * endCost / endSamples : 0.0;
    std::printf("soak: %.0f s of audio, %ld blocks of %d frames; cost per block %.2f us at the "
                "start, %.2f us at the end, worst %.2f us; peak %.3f\n",
                seconds, sampled, block, perBlockStart, perBlockEnd, 1e6 * worstBlock, peak);
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seed" && hasValue) {
            options.seed = std::strtoull(argv[++i], nullptr, 0);
        } else if (arg == "--soak-seconds" && hasValue) {
            options.soakSeconds = std::atof(argv[++i]);
        } else if (arg == "--scale" && hasValue) {
            options.scale = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else if (arg == "--area" && hasValue) {
            options.area = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seed N] [--soak-seconds S] [--scale N] [--plugin FILE] "
                         "[--area NAME]\n",
                         argv[0]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options))
        return 2;
    std::string error;
    auto library = host::Library::open(options.plugin, error);
    if (!library) {
        std::fprintf(stderr, "torture: %s\n", error.c_str());
        return 2;
    }
    std::printf("torture: seed %llu, plug-in %s\n", static_cast<unsigned long long>(options.seed),
                options.plugin.c_str());
    Results results;
    Random random(options.seed);
    if (allocationCountingAvailable()) {
        // The count must see the plug-in's own allocations, or its zeros would say nothing.
        const long before = test_support::allocationsSoFar();
        auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
        const long counted = test_support::allocationsSoFar() - before;
        results.check(plugin && counted > 24, "setup", "the plug-in's allocations are not counted");
    }
    struct Area {
        const char* name;
        void (*run)(const host::Library&, Random&, Results&, int);
        int cases;
    };
    const Area areas[] = {{"parameters", runParameters, 4000},
                          {"blocks", runBlocks, 1500},
                          {"midi", runMidi, 40},
                          {"instances", runInstances, 1000}};
    for (const auto& area : areas) {
        // An area of its own replays as in a whole run only for the first, which draws first.
        if (!options.area.empty() && options.area != area.name)
            continue;
        const int before = results.passed() + results.failed();
        const auto start = std::chrono::steady_clock::now();
        area.run(*library, random, results, area.cases * options.scale);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %d cases, %d checks, %.1f s\n", area.name, area.cases * options.scale,
                    results.passed() + results.failed() - before, elapsed);
    }
    if (options.area.empty() || options.area == "soak")
        runSoak(*library, random, results, options.soakSeconds);
    if (!allocationCountingAvailable())
        std::printf("allocation counting not available in this build (sanitizers)\n");
    std::printf("%d passed, %d failed\n", results.passed(), results.failed());
    return results.failed() == 0 ? 0 : 1;
}
