// The LV2 DSP binary's code driven as an LV2 host drives it, through lv2_descriptor, by a script
// in the fuzzer's bytes: control values of any bit pattern, ports connected anywhere (to
// nothing, to another port's buffer, numbers no port has), atom sequences with any frames,
// types (objects among them, as patch messages are) and sizes and a header that lies within its
// buffer, a notify output that must stay within the room it is given, runs of any length,
// activation, the block length options, and instances at odd rates. Every run's output must be
// finite, within kPeakBound and within its frames. Then every key is released (controller 123),
// every port connected and in 0..1: from there the output must be exactly silent once the release
// time has passed.
#include "formats/lv2/lv2_abi.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/lv2_script.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" const lv2::Descriptor* lv2_descriptor(std::uint32_t index);

namespace {

using namespace fuzz::lv2;
using fuzz::kMaxFrames;
using fuzz::kPeakBound;
using fuzz::kRateCount;
using fuzz::kRates;
using fuzz::require;

constexpr std::size_t kSequenceBytes = 4096;

class Urids {
public:
    lv2::Urid map(const char* uri) {
        return ids_.emplace(uri, lv2::Urid(ids_.size() + 1)).first->second;
    }
    lv2::UridMap* feature() { return &map_; }

private:
    static lv2::Urid mapUri(void* handle, const char* uri) {
        return static_cast<Urids*>(handle)->map(uri);
    }
    std::map<std::string, lv2::Urid> ids_;
    lv2::UridMap map_{this, &Urids::mapUri};
};

// An atom sequence as a host writes it for a run, in a buffer of its own.
class Sequence {
public:
    explicit Sequence(Urids& urids)
        : sequenceType_(urids.map(lv2::uri::kAtomSequence)), midi_(urids.map(lv2::uri::kMidiEvent)),
          storage_(kSequenceBytes / 8) {
        clear();
    }
    void clear() {
        std::fill(storage_.begin(), storage_.end(), 0);
        header().atom.type = sequenceType_;
        header().atom.size = sizeof(lv2::AtomSequenceBody);
    }
    // After the events the header counts (which Sequence may have made any number of bytes),
    // at the next 8-byte boundary; false when the event does not fit.
    bool add(std::int64_t frames, lv2::Urid type, const std::uint8_t* bytes, std::uint32_t size) {
        const std::size_t offset = (sizeof(lv2::Atom) + header().atom.size + 7) & ~std::size_t(7);
        const std::size_t padded = (sizeof(lv2::AtomEvent) + size + 7) & ~std::size_t(7);
        if (offset + padded > kSequenceBytes)
            return false;
        auto* event = reinterpret_cast<lv2::AtomEvent*>(data() + offset);
        event->frames = frames;
        event->body = lv2::Atom{size, type};
        std::memcpy(event + 1, bytes, size);
        header().atom.size = std::uint32_t(offset + padded - sizeof(lv2::Atom));
        return true;
    }
    void addMidi(std::int64_t frames, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        const std::uint8_t bytes[3] = {a, b, c};
        add(frames, midi_, bytes, 3);
    }
    lv2::AtomSequence& header() { return *reinterpret_cast<lv2::AtomSequence*>(data()); }
    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(storage_.data()); }
    lv2::Urid midi() const { return midi_; }

private:
    lv2::Urid sequenceType_, midi_;
    std::vector<std::uint64_t> storage_; // 8-byte aligned, as atoms are
};

// The features of an instantiation: the URID map, and the block length options the start chose.
struct Features {
    lv2::Feature map{lv2::uri::kUridMap, nullptr};
    lv2::Feature options{lv2::uri::kOptions, nullptr};
    std::vector<lv2::OptionsOption> list;
    std::int32_t intValue = 0;
    std::int64_t longValue = 0;
    const lv2::Feature* pointers[3] = {};

    Features(Urids& urids, BlockOption kind, std::int32_t length) {
        map.data = urids.feature();
        intValue = length;
        longValue = length;
        const lv2::Urid intType = urids.map(lv2::uri::kAtomInt);
        const lv2::Urid longType = urids.map(lv2::uri::kAtomLong);
        const lv2::Urid maxKey = urids.map(lv2::uri::kMaxBlockLength);
        const lv2::Urid nominalKey = urids.map(lv2::uri::kNominalBlockLength);
        auto option = [&](lv2::Urid key, std::uint32_t size, lv2::Urid type, const void* value) {
            list.push_back({lv2::OptionsContext::instance, 0, key, size, type, value});
        };
        switch (kind) {
        case BlockOption::MaxInt:
            option(maxKey, sizeof intValue, intType, &intValue);
            break;
        case BlockOption::MaxLong:
            option(maxKey, sizeof longValue, longType, &longValue);
            break;
        case BlockOption::NominalInt:
            option(nominalKey, sizeof intValue, intType, &intValue);
            break;
        case BlockOption::WrongType:
            option(maxKey, sizeof intValue, urids.map("urn:talvo-fuzz:NotANumber"), &intValue);
            break;
        case BlockOption::None:
        case BlockOption::Count:
            break;
        }
        list.push_back({lv2::OptionsContext::instance, 0, 0, 0, 0, nullptr});
        options.data = list.data();
        pointers[0] = &map;
        pointers[1] = kind == BlockOption::None ? nullptr : &options;
    }
};

bool finiteAndBounded(fuzz::Outputs& outputs, int frames) {
    for (int channel = 0; channel < 2; ++channel)
        for (int k = 0; k < frames; ++k) {
            const float x = outputs.get()[channel][k];
            if (!std::isfinite(x) || std::fabs(x) > kPeakBound)
                return false;
        }
    return true;
}

// A second instance at a rate no host should give: null, or one that plays within bounds.
void probeRate(const lv2::Descriptor& descriptor, double rate, const lv2::Feature* const* features,
               Urids& urids) {
    lv2::Handle instance = descriptor.instantiate(&descriptor, rate, "", features);
    if (!instance)
        return;
    float controls[kControlPorts];
    for (int port = 0; port < kControlPorts; ++port) {
        controls[port] = 0.5f;
        descriptor.connectPort(instance, std::uint32_t(port), &controls[port]);
    }
    Sequence midi(urids);
    midi.addMidi(0, 0x90, 60, 100);
    descriptor.connectPort(instance, kMidiPort, midi.data());
    fuzz::Outputs outputs;
    outputs.prepare(512, 0.0f);
    for (int i = 0; i < 2; ++i)
        descriptor.connectPort(instance, std::uint32_t(kFirstOutputPort + i), outputs.get()[i]);
    descriptor.activate(instance);
    descriptor.run(instance, 512);
    require(outputs.guardIntact() && finiteAndBounded(outputs, 512));
    descriptor.deactivate(instance);
    descriptor.cleanup(instance);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const lv2::Descriptor* descriptor = lv2_descriptor(0);
    require(descriptor && !lv2_descriptor(1) && !lv2_descriptor(0xFFFFFFFFu));

    Urids urids;
    const double rate = kRates[in.byte() % kRateCount];
    const auto blockOption = BlockOption(in.byte() % std::uint8_t(BlockOption::Count));
    const std::int32_t blockLength = in.i32();
    Features features(urids, blockOption, blockLength);
    const lv2::Feature noMap{"urn:talvo-fuzz:nothing", nullptr};
    const lv2::Feature* withoutMap[] = {&noMap, nullptr};
    require(!descriptor->instantiate(descriptor, rate, "", withoutMap));
    require(!descriptor->instantiate(descriptor, rate, "", nullptr));
    lv2::Handle instance = descriptor->instantiate(descriptor, rate, "", features.pointers);
    require(instance != nullptr);
    const auto* optionsInterface =
        static_cast<const lv2::OptionsInterface*>(descriptor->extensionData(lv2::uri::kOptions));
    require(!optionsInterface && !descriptor->extensionData(nullptr) &&
            !descriptor->extensionData("urn:talvo-fuzz:nothing"));
    optionsInterface = static_cast<const lv2::OptionsInterface*>(
        descriptor->extensionData(lv2::uri::kOptionsInterface));
    require(optionsInterface && optionsInterface->set && optionsInterface->get);

    // What each port is connected to: its own buffer, nothing, or another's.
    float controls[kControlPorts], otherControl = 0.25f;
    for (int port = 0; port < kControlPorts; ++port)
        controls[port] = 0.5f;
    Sequence midi(urids), otherMidi(urids), notify(urids), otherNotify(urids);
    Target targets[kPorts];
    std::fill(std::begin(targets), std::end(targets), Target::Own);
    fuzz::Outputs outputs;
    auto connect = [&](int port) {
        void* own = nullptr;
        void* other = nullptr;
        if (port < kControlPorts) {
            own = &controls[port];
            other = &otherControl;
        } else if (port == kMidiPort) {
            own = midi.data();
            other = otherMidi.data();
        } else if (port == kNotifyPort) {
            own = notify.data();
            other = otherNotify.data();
        } else {
            own = outputs.get()[port - kFirstOutputPort];
            other = outputs.get()[1 - (port - kFirstOutputPort)];
        }
        const Target target = targets[port];
        descriptor->connectPort(instance, std::uint32_t(port),
                                target == Target::Own    ? own
                                : target == Target::Null ? nullptr
                                                         : other);
    };
    int block = blockLength > 0 && blockLength <= kMaxFrames ? blockLength : 512;
    auto run = [&](int frames) {
        outputs.prepare(frames, 0.75f);
        for (int port = kFirstOutputPort; port < kNotifyPort; ++port)
            connect(port);
        // The room the host gives the notify output, in its size; the plug-in's sequence must
        // stay within it.
        for (Sequence* out : {&notify, &otherNotify})
            out->header().atom.size = std::uint32_t(kSequenceBytes - sizeof(lv2::Atom));
        descriptor->run(instance, std::uint32_t(frames));
        midi.clear();
        require(outputs.guardIntact());
        for (Sequence* out : {&notify, &otherNotify})
            require(out->header().atom.size <= kSequenceBytes - sizeof(lv2::Atom));
        // A run that renders nothing leaves the outputs as they were.
        const bool rendered = frames > 0 && targets[kFirstOutputPort] != Target::Null &&
                              targets[kFirstOutputPort + 1] != Target::Null;
        if (rendered)
            require(finiteAndBounded(outputs, frames));
    };
    for (int port = 0; port < kPorts; ++port)
        connect(port);
    descriptor->activate(instance);

    for (int step = 0; step < 256 && !in.empty(); ++step) {
        switch (Op(in.byte() % std::uint8_t(Op::Count))) {
        case Op::SetControl: {
            const int port = in.byte() % kControlPorts;
            controls[port] = in.rawFloat();
            break;
        }
        case Op::SetInRange: {
            const int port = in.byte() % kControlPorts;
            controls[port] = float(in.byte()) / 255.0f;
            break;
        }
        case Op::Connect: {
            const int port = in.byte();
            const auto target = Target(in.byte() % std::uint8_t(Target::Count));
            if (port < kPorts) {
                targets[port] = target;
                connect(port);
            } else {
                descriptor->connectPort(instance, std::uint32_t(port), &otherControl);
            }
            break;
        }
        case Op::Events:
            for (int n = in.byte() % 32; n > 0; --n) {
                const std::int64_t frames = in.i32();
                const std::uint8_t kind = in.byte();
                const lv2::Urid type = kind < 192   ? midi.midi()
                                       : kind < 208 ? urids.map(lv2::uri::kAtomInt)
                                       : kind < 224 ? urids.map(lv2::uri::kAtomObject)
                                                    : lv2::Urid(kind);
                const std::uint32_t bytes = in.byte() % 16;
                std::uint8_t body[16];
                for (std::uint32_t i = 0; i < bytes; ++i)
                    body[i] = in.byte();
                midi.add(frames, type, body, bytes);
            }
            break;
        case Op::Sequence: {
            const std::uint32_t bodySize =
                in.u16() % std::uint32_t(kSequenceBytes - sizeof(lv2::Atom) + 1);
            const std::uint8_t unit = in.byte();
            midi.header().atom.size = bodySize;
            midi.header().body.unit = unit < 64 ? 0
                                      : unit < 128
                                          ? urids.map("http://lv2plug.in/ns/ext/atom#frameTime")
                                      : unit < 192 ? urids.map(lv2::uri::kAtomBeatTime)
                                                   : lv2::Urid(unit);
            break;
        }
        case Op::Run:
            run(in.u16() % (kMaxFrames + 1));
            break;
        case Op::Activate:
            descriptor->activate(instance);
            break;
        case Op::Deactivate:
            descriptor->deactivate(instance);
            break;
        case Op::SetOptions: {
            const std::uint8_t key = in.byte() % 3, type = in.byte() % 3;
            std::int64_t value = in.i32();
            const lv2::Urid keys[] = {urids.map(lv2::uri::kMaxBlockLength),
                                      urids.map(lv2::uri::kNominalBlockLength),
                                      urids.map("urn:talvo-fuzz:other")};
            const lv2::Urid types[] = {urids.map(lv2::uri::kAtomInt),
                                       urids.map(lv2::uri::kAtomLong), 0};
            const std::uint32_t sizes[] = {4, 8, 4};
            const lv2::OptionsOption options[] = {
                {lv2::OptionsContext::instance, 0, keys[key], sizes[type], types[type], &value},
                {lv2::OptionsContext::instance, 0, 0, 0, 0, nullptr}};
            optionsInterface->set(instance, options);
            lv2::OptionsOption query[] = {
                {lv2::OptionsContext::instance, 0, keys[key], 0, 0, nullptr},
                {lv2::OptionsContext::instance, 0, 0, 0, 0, nullptr}};
            optionsInterface->get(instance, query);
            break;
        }
        case Op::Note: {
            const std::uint8_t note = in.byte() & 0x7F, velocity = in.byte() & 0x7F;
            midi.addMidi(0, 0x90, note, velocity);
            run(block);
            break;
        }
        case Op::ProbeRate:
            probeRate(*descriptor, kOddRates[in.byte() % kOddRateCount], features.pointers, urids);
            break;
        case Op::Count:
            break;
        }
    }

    // Every port back on its own buffer with a value in 0..1, "Release" at most 0.4 (a tail of
    // 0.31 s), switched off and on (the ports are all applied again), every key released, and
    // runs of at least 512 frames, so that an input costs milliseconds.
    for (int port = 0; port < kPorts; ++port) {
        targets[port] = Target::Own;
        connect(port);
    }
    for (float& value : controls)
        if (!(value >= 0.0f && value <= 1.0f))
            value = 0.5f;
    const float release = controls[fuzz::kRelease] * 0.4f;
    controls[fuzz::kRelease] = release;
    descriptor->deactivate(instance);
    descriptor->activate(instance);
    midi.clear();
    midi.addMidi(0, 0xB0, 123, 0);
    // The plug-in renders in pieces of at most the largest block it was told of (4096 frames).
    const int call = std::max(block, 512);
    const long deadline = fuzz::sleepDeadline(release, float(rate), call) + kMaxFrames;
    for (long done = 0; done <= deadline + call; done += call) {
        run(call);
        if (done > deadline)
            require(outputs.silent());
    }
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    return 0;
}
