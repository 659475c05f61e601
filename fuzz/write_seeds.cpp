// Writes the seed corpora of the MIDI file, intake, LV2 and CLAP targets: small valid inputs that
// reach the main paths, so that a short run starts from real files and scripts. Run by
// scripts/fuzz-seeds.sh, which also saves the preset seeds through talvo-render.
#include "fuzz/clap_script.h"
#include "fuzz/intake_script.h"
#include "fuzz/lv2_script.h"
#include "tests/render/smf_builder.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

using render_test::Bytes;
using render_test::riff;
using render_test::smf;
using render_test::TrackBody;

bool write(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A phrase of format 0: running status, a tempo change, bend, wheel, a velocity-0 note-off.
Bytes phrase() {
    TrackBody t;
    t.event(0, {0x90, 57, 100})
        .event(240, {0xB0, 1, 64})
        .event(240, {0x80, 57, 0})
        .event(0, {0x90, 64, 90})
        .tempo(480, 400000)
        .event(120, {0xE0, 0, 80})
        .event(0, {0x90, 69, 127})
        .event(360, {69, 0})
        .event(0, {0x80, 64, 0})
        .end();
    return smf(0, 480, {t});
}

// Format 1: a tempo map with a time signature and a text, and two parts on other channels with
// sysex, program changes, pressure and a long delta.
Bytes twoParts() {
    TrackBody map;
    map.event(0, {0xFF, 0x58, 0x04, 4, 2, 24, 8})
        .event(0, {0xFF, 0x01, 0x03, 'a', 'b', 'c'})
        .tempo(0, 600000)
        .tempo(960, 300000)
        .end(1920);
    TrackBody bass;
    bass.event(0, {0xF0, 0x03, 0x7E, 0x09, 0xF7})
        .event(0, {0xC1, 5})
        .event(10, {0x91, 36, 110})
        .event(470, {0xD1, 40})
        .event(10, {0x81, 36, 64})
        .event(0x0FFFFF, {0xA1, 36, 20})
        .end();
    TrackBody lead;
    lead.event(120, {0x92, 72, 80})
        .event(0, {0xB2, 123, 0})
        .event(60, {0x92, 74, 1})
        .event(60, {0xF7, 0x01, 0x00})
        .event(0, {0xE2, 0x7F, 0x7F})
        .end(10);
    return smf(1, 96, {map, bass, lead});
}

// SMPTE timing: 25 frames per second, 40 ticks per frame (a millisecond per tick).
Bytes smpte() {
    TrackBody t;
    t.event(0, {0x90, 60, 100}).event(500, {0x80, 60, 0}).event(0, {0x90, 62, 100}).end(250);
    Bytes file = smf(0, 0, {t});
    file[12] = 0xE7; // -25
    file[13] = 40;
    return file;
}

// A script's bytes, written front to back as the targets read them.
template <typename Self> struct ScriptWriter {
    Bytes bytes;
    Self& u8(int v) {
        bytes.push_back(std::uint8_t(v));
        return static_cast<Self&>(*this);
    }
    Self& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Self& i32(std::int32_t v) { return u16(v & 0xFFFF).u16(int((std::uint32_t(v) >> 16))); }
    Self& f32(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return i32(std::int32_t(bits));
    }
};

// The intake target's scripts.
struct Script : ScriptWriter<Script> {
    Script(int rateIndex, int blockSize) {
        u8(rateIndex);
        u16(blockSize - 1);
    }
    Script& op(fuzz::Op o) { return u8(int(o)); }
    Script& set(int index, float value) { return op(fuzz::Op::SetParameter).u8(index).f32(value); }
    Script& note(int note, int velocity) { return op(fuzz::Op::Note).u8(note).u8(velocity); }
    Script& process(int frames, bool replacing) {
        return op(fuzz::Op::Process).u16(frames).u8(replacing ? 1 : 0);
    }
    // MIDI events: kind 0 keeps the delta within 1024 frames, 200 takes it as it is.
    Script& events(std::initializer_list<std::initializer_list<int>> list) {
        op(fuzz::Op::Events).u8(int(list.size()));
        for (const auto& e : list) {
            const int* v = e.begin();
            u8(v[0]).i32(v[1]).u8(v[2]).u8(v[3]).u8(v[4]);
        }
        return *this;
    }
};

std::vector<Bytes> intakeScripts() {
    std::vector<Bytes> out;
    // Notes and a bend in a normal session, a garbage Q on the way, a new rate with mains.
    out.push_back(Script(0, 512)
                      .note(60, 100)
                      .process(512, true)
                      .set(31, std::numeric_limits<float>::quiet_NaN())
                      .events({{0, 100, 0xE0, 0, 90}, {0, 300, 0x80, 60, 0}})
                      .process(300, false)
                      .op(fuzz::Op::SetRate)
                      .u8(1)
                      .u8(1)
                      .note(64, 127)
                      .process(1024, true)
                      .bytes);
    // Program changes, a small block size, events of other types and out-of-block frames.
    out.push_back(Script(4, 64)
                      .op(fuzz::Op::SetProgram)
                      .u8(41)
                      .note(48, 90)
                      .events({{0, 10, 0x90, 50, 80},
                               {200, 100000, 0x80, 48, 0},
                               {200, -5, 0xB0, 1, 127},
                               {230, 3, 40, 7, 9},
                               {250, 0, 64, 1, 2}})
                      .op(fuzz::Op::SetBlockSize)
                      .u16(63)
                      .u8(0)
                      .process(4096, true)
                      .op(fuzz::Op::SetProgram)
                      .u8(0x90)
                      .process(0, true)
                      .bytes);
    // Garbage values everywhere, numbers no parameter has, then in-range values and notes.
    out.push_back(Script(9, 1024)
                      .set(40, 1e30f)
                      .set(30, std::numeric_limits<float>::infinity())
                      .set(-3, 0.5f)
                      .set(61, 0.5f)
                      .set(45, -1e30f)
                      .note(70, 127)
                      .process(1024, false)
                      .op(fuzz::Op::SetInRange)
                      .u8(45)
                      .u8(200)
                      .op(fuzz::Op::SetInRange)
                      .u8(40)
                      .u8(0)
                      .note(30, 1)
                      .process(2000, true)
                      .bytes);
    // The loudest in-range filter: Q at 1 with "Dcf Norm" off, a sweep of the cutoff.
    Script loud(0, 256);
    loud.op(fuzz::Op::SetInRange).u8(31).u8(255).op(fuzz::Op::SetInRange).u8(49).u8(0);
    loud.note(36, 127);
    for (int cutoff = 0; cutoff <= 255; cutoff += 51)
        loud.op(fuzz::Op::SetInRange).u8(30).u8(cutoff).process(256, true);
    out.push_back(loud.bytes);
    return out;
}

// The LV2 target's scripts.
struct Lv2Script : ScriptWriter<Lv2Script> {
    using Op = fuzz::lv2::Op;
    Lv2Script(int rateIndex, fuzz::lv2::BlockOption option, std::int32_t blockLength) {
        u8(rateIndex).u8(int(option)).i32(blockLength);
    }
    Lv2Script& op(Op o) { return u8(int(o)); }
    Lv2Script& set(int port, float value) { return op(Op::SetControl).u8(port).f32(value); }
    Lv2Script& inRange(int port, int value) { return op(Op::SetInRange).u8(port).u8(value); }
    Lv2Script& note(int note, int velocity) { return op(Op::Note).u8(note).u8(velocity); }
    Lv2Script& run(int frames) { return op(Op::Run).u16(frames); }
    Lv2Script& connect(int port, fuzz::lv2::Target target) {
        return op(Op::Connect).u8(port).u8(int(target));
    }
    // Events of three bytes: type 0 is MIDI, 200 an integer atom, 210 an object (as patch
    // messages are), 255 a type nobody mapped.
    Lv2Script& events(std::initializer_list<std::initializer_list<int>> list) {
        op(Op::Events).u8(int(list.size()));
        for (const auto& e : list) {
            const int* v = e.begin();
            i32(v[0]).u8(v[1]).u8(3).u8(v[2]).u8(v[3]).u8(v[4]);
        }
        return *this;
    }
};

std::vector<Bytes> lv2Scripts() {
    using fuzz::lv2::BlockOption;
    using fuzz::lv2::Target;
    using Op = fuzz::lv2::Op;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Bytes> out;
    // A session: notes and a bend, a NaN and a change in a run of no frames, more notes.
    out.push_back(Lv2Script(0, BlockOption::MaxInt, 512)
                      .note(60, 100)
                      .run(512)
                      .set(31, nan)
                      .events({{100, 0, 0xE0, 0, 90}, {300, 0, 0x80, 60, 0}})
                      .run(300)
                      .inRange(30, 40)
                      .run(0)
                      .note(64, 127)
                      .run(1024)
                      .bytes);
    // Outputs unconnected and aliased, events outside the run and of other types, a header that
    // says beats, then fewer bytes than the events fill.
    out.push_back(Lv2Script(4, BlockOption::MaxLong, 64)
                      .note(48, 90)
                      .connect(63, Target::Null)
                      .run(256)
                      .connect(63, Target::Other)
                      .events({{-5, 0, 0x90, 50, 80},
                               {100000, 0, 0x80, 48, 0},
                               {3, 200, 0x90, 60, 1},
                               {4, 255, 0xB0, 1, 127}})
                      .run(4096)
                      .connect(63, Target::Own)
                      .events({{0, 0, 0x90, 52, 100}})
                      .op(Op::Sequence)
                      .u16(20)
                      .u8(150)
                      .run(700)
                      .connect(200, Target::Own)
                      .bytes);
    // Objects too short to be a message; the notify output unconnected, aliased, its own again.
    out.push_back(Lv2Script(0, BlockOption::MaxInt, 256)
                      .events({{0, 210, 1, 2, 3}, {0, 0, 0x90, 55, 100}})
                      .connect(64, Target::Null)
                      .run(256)
                      .connect(64, Target::Other)
                      .events({{10, 210, 0, 0, 0}})
                      .run(0)
                      .connect(64, Target::Own)
                      .run(256)
                      .bytes);
    // Values far outside the range, options set while active and after, a second activation,
    // instances at odd rates.
    out.push_back(Lv2Script(9, BlockOption::NominalInt, 1024)
                      .set(40, 1e30f)
                      .set(30, std::numeric_limits<float>::infinity())
                      .set(45, -1e30f)
                      .set(31, 5.0f)
                      .note(70, 127)
                      .run(1024)
                      .op(Op::SetOptions)
                      .u8(0)
                      .u8(0)
                      .i32(128)
                      .op(Op::Deactivate)
                      .run(128)
                      .op(Op::SetOptions)
                      .u8(1)
                      .u8(1)
                      .i32(-1)
                      .op(Op::Activate)
                      .note(30, 1)
                      .run(2000)
                      .op(Op::ProbeRate)
                      .u8(0)
                      .op(Op::ProbeRate)
                      .u8(6)
                      .bytes);
    // The loudest in-range filter: Q at 1 with "Dcf Norm" off, a sweep of the cutoff; no options.
    Lv2Script loud(0, BlockOption::None, 0);
    loud.inRange(31, 255).inRange(49, 0).note(36, 127);
    for (int cutoff = 0; cutoff <= 255; cutoff += 51)
        loud.inRange(30, cutoff).run(256);
    out.push_back(loud.bytes);
    return out;
}

// The CLAP target's scripts.
struct ClapScript : ScriptWriter<ClapScript> {
    ClapScript(int rateIndex, int maxFrames) { u8(rateIndex).u16(maxFrames - 1); }
    ClapScript& op(fuzz::ClapOp o) { return u8(int(o)); }
    ClapScript& f64(double value) {
        std::uint8_t raw[8];
        std::memcpy(raw, &value, sizeof raw);
        for (std::uint8_t b : raw)
            u8(b);
        return *this;
    }
    ClapScript& value(int id, int time, double v) {
        return op(fuzz::ClapOp::ParamValue).u8(id).u16(time).f64(v);
    }
    ClapScript& inRange(int id, int fraction) {
        return op(fuzz::ClapOp::ParamInRange).u8(id).u8(fraction);
    }
    // kind 0: on, 1: off, 2: choke.
    ClapScript& note(int kind, int time, int key, int channel, double velocity) {
        return op(fuzz::ClapOp::Note).u8(kind).u16(time).u8(key).u8(channel).f64(velocity);
    }
    ClapScript& midi(int time, int status, int data1, int data2) {
        return op(fuzz::ClapOp::Midi).u16(time).u8(status).u8(data1).u8(data2);
    }
    ClapScript& process(int frames) { return op(fuzz::ClapOp::Process).u16(frames); }
    ClapScript& activate(int rateIndex, int maxFrames) {
        return op(fuzz::ClapOp::Activate).u8(rateIndex).u16(maxFrames);
    }
    ClapScript& activateAt(double rate, int maxFrames) {
        return op(fuzz::ClapOp::Activate).u8(255).f64(rate).u16(maxFrames);
    }
};

std::vector<Bytes> clapScripts() {
    using fuzz::ClapOp;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Bytes> out;
    // A session: notes in both dialects, a bend, a choice, a flush, a program change.
    out.push_back(ClapScript(0, 512)
                      .note(0, 10, 60, 0, 0.8)
                      .inRange(30, 180)
                      .process(512)
                      .midi(100, 0xE0, 0, 90)
                      .note(1, 300, 60, 0, 0.0)
                      .midi(310, 0x90, 64, 100)
                      .value(20, 0, 3.0) // Lfo 1 Waveform, the fourth choice
                      .process(1024)
                      .inRange(45, 40)
                      .op(ClapOp::Flush)
                      .midi(0, 0xC0, 41, 0)
                      .process(300)
                      .note(1, 0, -1, -1, 0.0)
                      .process(512)
                      .bytes);
    // Values beyond the range, ids no parameter has, rates the synth cannot play.
    out.push_back(ClapScript(9, 1024)
                      .value(60, 0, 5.0)
                      .value(30, 0, 5.0)
                      .value(31, 0, 1e300)
                      .value(40, 7, -1e300)
                      .value(61, 0, 0.5)
                      .value(200, 0, nan)
                      .note(0, 0, 70, 3, 1e9)
                      .process(1024)
                      .activateAt(1e9, 512)
                      .process(64)
                      .activateAt(0.0, 512)
                      .activate(4, 0)
                      .activate(2, 64)
                      .note(0, 5000, 40, 0, 0.5)
                      .process(4096)
                      .bytes);
    // State and presets: a changed state, bytes of a state's length, a preset, a reset.
    ClapScript state(1, 256);
    state.op(ClapOp::Preset).u8(52).note(0, 0, 48, 0, 1.0).process(256);
    state.op(ClapOp::ChangeState).u16(5).u8(0x07);
    state.op(ClapOp::ChangeState).u16(31).u8(0x40).process(256);
    state.op(ClapOp::LoadBytes).u8(255);
    for (int k = 0; k < fuzz::kClapStateSize; ++k)
        state.u8(k < 4 ? "Tlv1"[k] : k == 4 ? 1 : k * 7);
    state.u8(17).op(ClapOp::Reset).process(256).op(ClapOp::Preset).u8(200).process(0);
    // A tuned state (a one-degree scale whose period is a fifth), played, saved and changed.
    const std::string tuning = "t\n1\n3/2\n";
    state.op(ClapOp::LoadBytes).u8(254).u8(static_cast<std::uint8_t>(tuning.size()));
    for (int k = 0; k < fuzz::kClapStateSize; ++k)
        state.u8(k < 4 ? "Tlv1"[k] : k == 4 ? 2 : k == 5 ? 3 : k < 30 ? 0 : 0x20);
    state.u8(static_cast<std::uint8_t>(tuning.size())).u8(0).u8(0).u8(0);
    for (char c : tuning)
        state.u8(static_cast<std::uint8_t>(c));
    state.u8(17).note(0, 0, 60, 0, 1.0).process(256);
    state.op(ClapOp::ChangeState).u16(280).u8(0x01).process(256);
    out.push_back(state.bytes);
    // Events of any size and type between notes.
    ClapScript raw(0, 128);
    raw.note(0, 0, 50, 0, 0.7);
    for (int type : {0, 1, 5, 10, 99}) {
        raw.op(ClapOp::RawEvent).u8(type == 5 ? 8 : 56).u16(type).u8(0).u16(3);
        for (int k = 0; k < 40; ++k)
            raw.u8(k * type);
    }
    raw.process(128).process(128);
    out.push_back(raw.bytes);
    // The loudest in-range filter: Q at its top with "Dcf Norm" off, a sweep of the cutoff.
    ClapScript loud(0, 256);
    loud.inRange(31, 255).inRange(49, 0).note(0, 0, 36, 0, 1.0);
    for (int cutoff = 0; cutoff <= 255; cutoff += 51)
        loud.inRange(30, cutoff).process(256);
    out.push_back(loud.bytes);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    bool ok = write(root + "/midi_file/phrase.mid", phrase()) &&
              write(root + "/midi_file/two_parts.mid", twoParts()) &&
              write(root + "/midi_file/smpte.mid", smpte()) &&
              write(root + "/midi_file/phrase.rmi", riff("RMID", {{"data", phrase()}}));
    const std::vector<Bytes> scripts = intakeScripts();
    for (std::size_t i = 0; i < scripts.size(); ++i)
        ok = ok && write(root + "/intake/script" + std::to_string(i + 1), scripts[i]);
    const std::vector<Bytes> lv2 = lv2Scripts();
    for (std::size_t i = 0; i < lv2.size(); ++i)
        ok = ok && write(root + "/lv2/script" + std::to_string(i + 1), lv2[i]);
    const std::vector<Bytes> clap = clapScripts();
    for (std::size_t i = 0; i < clap.size(); ++i)
        ok = ok && write(root + "/clap/script" + std::to_string(i + 1), clap[i]);
    if (!ok)
        std::fprintf(stderr, "fuzz_seed_writer: cannot write into %s\n", root.c_str());
    return ok ? 0 : 1;
}
