// A host on a machine without X11, in the run of tests/lv2/without_x11.sh: libX11 cannot be
// loaded in this process. The LV2 DSP binary must still load and play a note, the UI binary must
// load and refuse to open, and talvo.so must play and survive a request for its editor.
// Usage: talvo-headless-probe <talvo.lv2> <talvo.so>. Exit 0: all held; 1: a failure (named).
#include "host/host.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Acts as a very small host that talks to the binaries directly, without lilv, and prints a line
// for each check. The main function first makes sure that libX11 is out of reach, then plays the
// LV2 plug-in, tries its UI and plays the VST plug-in. Each of these steps stops at its first
// missing piece, but the next step still runs. They share a failure count, which decides the exit
// code, and the URI table used for the LV2 side.
constexpr std::uint32_t kControlPorts = 61, kMidiPort = 61, kFirstOutput = 62;
constexpr std::uint32_t kFrames = 4096;
constexpr double kRate = 48000.0;

// Failures are counted and do not end the program, so one run reports as many as it can reach.
int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok)
        ++failures;
}

// The ids live here and not behind the map handle, so the plug-in and this host's own calls draw
// on the same table and agree on the atom types.
std::map<std::string, LV2_URID> uris;
// Gives a new URI the next id and a known one its old id, since emplace leaves an existing entry
// alone. The first URI gets 1, the second 2; asking for the first again still gives 1. Counting
// starts at 1 because LV2 reserves 0 for "no URID".
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    return uris.emplace(uri, LV2_URID(uris.size() + 1)).first->second;
}

// The peak of the output, or -1 when a sample is not finite.
float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples) {
        // A NaN could slip through fmax, which prefers the other operand, so it is tested for
        // first. The -1 then fails the callers' peak > 0.01f.
        if (!std::isfinite(x))
            return -1.0f;
        peak = std::fmax(peak, std::fabs(x));
    }
    return peak;
}

void playLv2(const std::string& bundle) {
    // RTLD_NOW resolves symbols during the load, so a function that only libX11 could supply makes
    // dlopen fail here and not at some later call.
    void* library = dlopen((bundle + "/talvo_lv2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    check(library != nullptr,
          std::string("the DSP binary loads") + (library ? "" : std::string(": ") + dlerror()));
    if (!library)
        return;
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = entry ? entry(0) : nullptr;
    check(descriptor != nullptr, "the DSP binary has its descriptor");
    if (!descriptor)
        return;
    LV2_URID_Map map{nullptr, &mapUri};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    // LV2 feature arrays end with a null pointer, which is how the plug-in finds the end.
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    LV2_Handle instance = descriptor->instantiate(descriptor, kRate, bundle.c_str(), features);
    check(instance != nullptr, "the plug-in is instantiated");
    if (!instance)
        return;

    // The plug-in is given the addresses of these floats, not their values, so the array has to
    // stay alive until the last run.
    float controls[kControlPorts];
    for (std::uint32_t port = 0; port < kControlPorts; ++port) {
        controls[port] = 0.5f;
        descriptor->connect_port(instance, port, &controls[port]);
    }
    // Header, event and MIDI bytes lie one after another, as an atom sequence needs them. The
    // zeroed start puts the event at frame 0. The data takes 8 bytes though the message has 3,
    // because events are padded to a multiple of 8.
    struct {
        LV2_Atom_Sequence sequence;
        LV2_Atom_Event event;
        std::uint8_t midi[8];
    } input{};
    input.sequence.atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
    // An atom's size leaves out its own header: 8 bytes of sequence body, 16 of event header and 8
    // of padded data make 32.
    input.sequence.atom.size = sizeof(LV2_Atom_Sequence_Body) + sizeof(LV2_Atom_Event) + 8;
    input.event.body.type = mapUri(nullptr, LV2_MIDI__MidiEvent);
    input.event.body.size = 3;
    input.midi[0] = 0x90;
    input.midi[1] = 60;
    input.midi[2] = 100;
    descriptor->connect_port(instance, kMidiPort, &input);
    std::vector<float> left(kFrames), right(kFrames);
    descriptor->connect_port(instance, kFirstOutput, left.data());
    descriptor->connect_port(instance, kFirstOutput + 1, right.data());
    descriptor->activate(instance);
    descriptor->run(instance, kFrames);
    const float peak = peakOf(left);
    // Both channels carry the same samples, so their peaks must be exactly equal.
    check(peak > 0.01f && peakOf(right) == peak,
          "the LV2 plug-in plays a note (peak " + std::to_string(peak) + ")");
    descriptor->deactivate(instance);
    descriptor->cleanup(instance);
}

void refuseUi(const std::string& bundle) {
    void* library = dlopen((bundle + "/talvo_lv2_ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    check(library != nullptr, "the UI binary loads");
    if (!library)
        return;
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    const LV2UI_Descriptor* descriptor = entry ? entry(0) : nullptr;
    if (!descriptor) {
        check(false, "the UI binary has its descriptor");
        return;
    }
    // The parent feature carries the window id itself in the data pointer; it is a number and must
    // not be dereferenced.
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(std::uintptr_t(0x400001))};
    const LV2_Feature* features[] = {&parent, nullptr};
    LV2UI_Widget widget = nullptr;
    auto write = [](LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};
    LV2UI_Handle ui = descriptor->instantiate(descriptor, "urn:quillfen:talvo", bundle.c_str(),
                                              write, nullptr, &widget, features);
    check(ui == nullptr, "without X11 the UI is refused");
    // Reached only when the check above has failed, to close the UI that opened after all.
    if (ui)
        descriptor->cleanup(ui);
}

void playVst(const std::string& path) {
    std::string error;
    auto library = host::Library::open(path, error);
    check(library != nullptr, "talvo.so loads" + (library ? "" : ": " + error));
    if (!library)
        return;
    // Declared after the library and so destroyed before it: the plug-in's code must still be
    // loaded while it is taken down.
    auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
    check(plugin != nullptr, "talvo.so makes its plug-in");
    if (!plugin)
        return;
    plugin->start(float(kRate), 512);
    // A host asks for the editor in a window id of its own; there is no X11 to open it with.
    plugin->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t(0x400001)));
    // Idle and close are sent although the open cannot have succeeded, as a host may do that
    // without looking at the answer.
    plugin->dispatch(vst2::effEditIdle);
    plugin->dispatch(vst2::effEditClose);
    host::MidiEvents events;
    events.add(0, 0x90, 60, 100);
    // Has to come before processReplacing, so that the note falls in the one block rendered: 512
    // frames, about 10.7 ms at 48000 Hz.
    plugin->processEvents(events.get());
    std::vector<float> left(512), right(512);
    float* outputs[] = {left.data(), right.data()};
    plugin->processReplacing(nullptr, outputs, 512);
    const float peak = peakOf(left);
    check(peak > 0.01f,
          "talvo.so plays a note after the editor request (peak " + std::to_string(peak) + ")");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: talvo-headless-probe <talvo.lv2> <talvo.so>\n");
        // A wrong call answers 2, apart from the 1 that stands for a failed check.
        return 2;
    }
    // Nothing is shown unless libX11 really cannot be loaded here.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    check(x11 == nullptr, std::string("libX11 cannot be loaded") +
                              (x11 ? "" : std::string(" (") + dlerror() + ")"));
    // Stops here because with libX11 present the later checks would prove nothing about a machine
    // without it.
    if (x11)
        return 1;
    playLv2(argv[1]);
    refuseUi(argv[1]);
    playVst(argv[2]);
    return failures == 0 ? 0 : 1;
}
