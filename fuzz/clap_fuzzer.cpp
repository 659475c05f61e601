// talvo.clap's front end driven through clap_entry as a host drives it, by a script in the
// fuzzer's bytes (fuzz/clap_script.h): parameter values of any bit pattern, notes, MIDI and
// events of any size and type, runs of any length, flushes, activations at any rate and block
// size, state of any bytes, resets and presets. Every sample stays finite and bounded, activate
// answers as the rate deserves, and every value the host reads stays within its declared range.
// Then every key is released: the release time later the output is exactly silent.
#include "fuzz/clap_script.h"
#include "fuzz/fuzz_support.h"
#include "host/clap_host.h"
#include "shell/sample_rate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" const clap::PluginEntry clap_entry;

namespace {

using fuzz::ClapOp;

constexpr const char* kPluginId = "com.quillfen.talvo";
constexpr int kParameters = 61;

host::ClapLibrary& linkedClap() {
    // Built on the first input and kept for the whole process; later inputs share the library and
    // only get a new instance.
    static const std::unique_ptr<host::ClapLibrary> library =
        host::ClapLibrary::inProcess(clap_entry, "talvo.clap (linked in)");
    fuzz::require(library != nullptr);
    return *library;
}

void addRawEvent(fuzz::Bytes& in, host::ClapEvents& events) {
    // Room for the largest size a header can claim, so the list holds what it says it holds.
    std::uint8_t bytes[sizeof(clap::EventHeader) + 256] = {};
    clap::EventHeader header{};
    header.size = in.byte();
    header.type = in.u16();
    // An odd byte takes one more byte and gives a space from 1 to 256, which is never the core
    // space.
    header.space_id = (in.byte() & 1) ? std::uint16_t(1 + in.byte()) : clap::kCoreEventSpace;
    header.time = in.u16();
    std::memcpy(bytes, &header, sizeof header);
    for (int k = 0; k < 40; ++k)
        bytes[sizeof header + std::size_t(k)] = in.byte();
    // The list gets at least the header and the 40 scripted bytes, even when the header claims 5;
    // a claim of 200 is met in full, with zeros after the scripted part.
    events.addBytes(bytes, std::max<std::size_t>(header.size, sizeof header + 40));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    std::string error;
    auto instance = host::ClapInstance::create(linkedClap(), kPluginId, error);
    fuzz::require(instance != nullptr);
    const clap::Plugin* plugin = instance->plugin();
    const auto* presets = instance->extension<clap::PluginPresetLoad>(clap::kExtPresetLoad);
    fuzz::require(presets != nullptr);
    fuzz::require(instance->activate(fuzz::kRates[in.byte() % fuzz::kRateCount], 1,
                                     1 + in.u16() % fuzz::kMaxFrames) &&
                  instance->startProcessing());

    host::ClapEvents events;
    host::ClapOutputEvents out;
    fuzz::Outputs outputs;
    // One process call over the waiting events, with its checks. Both lists are emptied
    // afterwards, so an event is handed over once; zero frames are allowed.
    auto run = [&](int frames) {
        outputs.prepare(frames, 0.0f);
        const std::int32_t status = instance->process(outputs.get()[0], outputs.get()[1],
                                                      std::uint32_t(frames), events, out);
        events.clear();
        out.clear();
        fuzz::require(outputs.guardIntact());
        // An error is accepted only while the instance is inactive, as it is after an Activate
        // step that was refused.
        fuzz::require(status != clap::kProcessError || !instance->active());
        // Both checks are needed: peak skips NaN, because std::max keeps the old level when the
        // comparison with NaN is false.
        fuzz::require(outputs.finite() && outputs.peak() <= fuzz::kPeakBound);
    };
    auto valuesInRange = [&] {
        for (clap::Id id = 0; id < kParameters; ++id) {
            clap::ParamInfo info{};
            fuzz::require(instance->parameterInfo(id, info));
            const double value = instance->value(id);
            // Written as what must hold, so a NaN fails the comparisons and aborts.
            fuzz::require(value >= info.min_value && value <= info.max_value);
        }
    };

    // The cap bounds the cost of a long input. A step cut short by the end of the bytes still
    // runs, with zeros for the missing arguments.
    for (int step = 0; step < 256 && !in.empty(); ++step) {
        switch (ClapOp(in.byte() % std::uint8_t(ClapOp::Count))) {
        case ClapOp::ParamValue: {
            const clap::Id id = in.byte();
            const std::uint32_t time = in.u16();
            events.add(host::paramEvent(time, id, in.rawDouble()));
            break;
        }
        case ClapOp::ParamInRange: {
            const clap::Id id = in.byte() % kParameters;
            clap::ParamInfo info{};
            fuzz::require(instance->parameterInfo(id, info));
            // Byte 0 gives 0, 51 a fifth of the maximum and 255 the maximum itself.
            events.add(host::paramEvent(0, id, info.max_value * in.byte() / 255.0));
            break;
        }
        case ClapOp::Note: {
            static constexpr std::uint16_t kTypes[] = {clap::kEventNoteOn, clap::kEventNoteOff,
                                                       clap::kEventNoteChoke};
            const std::uint16_t type = kTypes[in.byte() % 3];
            const std::uint32_t time = in.u16();
            // The cast makes bytes 128 to 255 negative: 255 becomes -1, the wildcard, and 128
            // becomes -128.
            const auto key = std::int8_t(in.byte());
            const auto channel = std::int8_t(in.byte());
            events.add(host::noteEvent(type, time, key, in.rawDouble(), channel));
            break;
        }
        case ClapOp::Midi: {
            const std::uint32_t time = in.u16();
            const std::uint8_t status = in.byte(), first = in.byte();
            events.add(host::midiEvent(time, status, first, in.byte()));
            break;
        }
        case ClapOp::RawEvent:
            addRawEvent(in, events);
            break;
        case ClapOp::Process:
            run(in.u16() % (fuzz::kMaxFrames + 1));
            break;
        case ClapOp::Flush:
            instance->flush(events, out);
            events.clear();
            out.clear();
            break;
        case ClapOp::Activate: {
            instance->deactivate();
            const std::uint8_t choice = in.byte();
            const double rate =
                choice < fuzz::kRateCount ? double(fuzz::kRates[choice]) : in.rawDouble();
            const std::uint32_t maxFrames = in.u16();
            const bool playable = talvo::isPlayableSampleRate(rate) && maxFrames >= 1;
            // Compared both ways: refusing a playable pair aborts just as accepting an unplayable
            // one does. After a refusal the instance stays inactive until a later Activate
            // succeeds, and the steps between run against it in that state.
            fuzz::require(instance->activate(rate, 1, maxFrames) == playable);
            if (playable)
                fuzz::require(instance->startProcessing());
            break;
        }
        case ClapOp::LoadBytes: {
            const std::uint8_t length = in.byte();
            // Lengths 0 to 253 are taken as they are, 255 gives 274, and 254 reads one more byte
            // for 278 to 533.
            std::vector<std::uint8_t> bytes(length == 255   ? fuzz::kClapStateSize
                                            : length == 254 ? fuzz::kClapStateSize + 4 + in.byte()
                                                            : length);
            for (std::uint8_t& byte : bytes)
                byte = in.byte();
            instance->loadState(bytes, 1 + in.byte());
            break;
        }
        case ClapOp::ChangeState: {
            std::vector<std::uint8_t> bytes;
            fuzz::require(instance->saveState(bytes) && !bytes.empty());
            // The check above keeps the modulo away from zero. A mask of 0 changes nothing, so the
            // state is then loaded back just as it was saved.
            bytes[in.u16() % bytes.size()] ^= in.byte();
            instance->loadState(bytes);
            break;
        }
        case ClapOp::Reset:
            plugin->reset(plugin);
            break;
        case ClapOp::Preset: {
            const std::string key = std::to_string(in.byte());
            presets->from_location(plugin, clap::kPresetLocationPlugin, nullptr, key.c_str());
            break;
        }
        case ClapOp::Count:
            break;
        }
        valuesInRange();
    }

    // Switched off and on at a known rate, every key let go (any key on any channel, and
    // controller 123), "Release" at most 0.4 (64 ms), runs of 512 frames.
    constexpr float kRate = 44100.0f;
    constexpr int kCall = 512;
    instance->deactivate();
    fuzz::require(instance->activate(kRate, 1, kCall) && instance->startProcessing());
    // Events the script left waiting are dropped, or a note-on among them could sound in the tail.
    events.clear();
    events.add(host::noteEvent(clap::kEventNoteOff, 0, -1, 0.0, -1));
    events.add(host::midiEvent(0, 0xB0, 123, 0));
    const float release = float(instance->value(fuzz::kRelease)) * 0.4f;
    events.add(host::paramEvent(0, fuzz::kRelease, release));
    const long deadline = fuzz::sleepDeadline(release, kRate, kCall);
    // With a release of 0.4 the deadline is about 14178 frames, so 29 calls run. done counts the
    // frames before a call, and exactly one start, here 14336, lies past the deadline: that last
    // block must be silent throughout.
    for (long done = 0; done <= deadline + kCall; done += kCall) {
        run(kCall);
        if (done > deadline)
            fuzz::require(outputs.silent());
    }
    return 0;
}
