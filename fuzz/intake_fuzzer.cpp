// The plug-in's intake driven as a host drives it, by a script in the fuzzer's bytes: parameter
// values of any bit pattern, event lists with any frames, bytes, types and sizes, process calls
// of any length in both forms, new rates, block sizes and programs. Then every key is released
// (controller 123) and every parameter brought back into 0..1: from there the output must be
// finite, and exactly silent once the release time has passed.
#include "fuzz/fuzz_support.h"
#include "fuzz/intake_script.h"

#include <algorithm>

namespace {

using fuzz::kRelease;
using fuzz::Op;
using fuzz::sleepDeadline;

void addEvents(fuzz::Bytes& in, host::MidiEvents& events) {
    for (int n = in.byte() % 48; n > 0; --n) {
        const std::uint8_t kind = in.byte();
        const vst2::VstInt32 delta = in.i32();
        const std::uint8_t a = in.byte(), b = in.byte();
        std::uint8_t c = in.byte();
        if (kind < 224) {
            events.add(kind < 192 ? delta % 1024 : delta, a, b, c);
            continue;
        }
        vst2::VstEvent event{};
        event.type = kind < 240 ? vst2::kVstSysExType : kind - 240;
        event.byteSize = vst2::VstInt32(a) - 64;
        event.deltaFrames = delta;
        for (auto& byte : event.data)
            byte = char(b ^ c++);
        events.addEvent(event);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    float rate = fuzz::kRates[in.byte() % fuzz::kRateCount];
    int block = 1 + in.u16() % fuzz::kMaxFrames;
    auto plugin = fuzz::startedPlugin(rate, block);
    fuzz::Outputs outputs;
    host::MidiEvents events(64);

    auto render = [&](int frames, bool replacing) {
        if (events.size() > 0)
            plugin->processEvents(events.get());
        events.clear();
        outputs.prepare(frames, replacing ? 0.0f : 0.25f);
        if (replacing)
            plugin->processReplacing(nullptr, outputs.get(), frames);
        else
            plugin->process(nullptr, outputs.get(), frames);
        fuzz::require(outputs.guardIntact());
    };
    auto switchOnAgain = [&] {
        plugin->dispatch(vst2::effMainsChanged, 0, 0);
        plugin->dispatch(vst2::effMainsChanged, 0, 1);
    };

    for (int step = 0; step < 256 && !in.empty(); ++step) {
        switch (Op(in.byte() % std::uint8_t(Op::Count))) {
        case Op::SetParameter: {
            const auto index = std::int8_t(in.byte());
            plugin->setParameter(index, in.rawFloat());
            break;
        }
        case Op::SetInRange: {
            const int index = in.byte() % 61;
            plugin->setParameter(index, float(in.byte()) / 255.0f);
            break;
        }
        case Op::Events:
            addEvents(in, events);
            break;
        case Op::Process: {
            const int frames = in.u16() % (fuzz::kMaxFrames + 1);
            render(frames, in.byte() & 1);
            break;
        }
        case Op::SetRate:
            rate = fuzz::kRates[in.byte() % fuzz::kRateCount];
            plugin->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
            if (in.byte() & 1)
                switchOnAgain(); // else the render pass's own check takes it over
            break;
        case Op::SetBlockSize:
            block = 1 + in.u16() % fuzz::kMaxFrames;
            plugin->dispatch(vst2::effSetBlockSize, 0, block);
            if (in.byte() & 1)
                switchOnAgain();
            break;
        case Op::SetProgram:
            plugin->dispatch(vst2::effSetProgram, 0, std::int8_t(in.byte()));
            break;
        case Op::Note: {
            const std::uint8_t note = in.byte() & 0x7F, velocity = in.byte() & 0x7F;
            events.add(0, 0x90, note, velocity);
            render(block, true);
            break;
        }
        case Op::Count:
            break;
        }
    }

    // Every key released, every value back in 0..1 (the switch first: resume applies the
    // current program, whose record may hold garbage), "Release" at most 0.4 (64 ms, a tail of
    // 0.31 s), and host calls of at least 512 frames, so that an input costs milliseconds.
    switchOnAgain();
    events.add(0, 0xB0, 123, 0);
    for (int index = 0; index < 61; ++index) {
        const float value = plugin->getParameter(index);
        if (!(value >= 0.0f && value <= 1.0f))
            plugin->setParameter(index, 0.5f);
    }
    const float release = std::min(plugin->getParameter(kRelease), 1.0f) * 0.4f;
    plugin->setParameter(kRelease, release);
    const int call = std::max(block, 512);
    const long deadline = sleepDeadline(release, rate, call);
    for (long done = 0; done <= deadline + call; done += call) {
        render(call, true);
        fuzz::require(outputs.finite());
        if (done > deadline)
            fuzz::require(outputs.silent());
    }
    return 0;
}
