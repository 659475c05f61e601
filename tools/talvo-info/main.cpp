// talvo-info: loads a VST 2 plug-in file as a host does and prints what it says about itself.
#include "host/host.h"

#include <cstdio>
#include <string>

namespace {

// Takes the bytes from the highest down, so 0x41424344 gives "ABCD". The result has four
// characters whatever the code holds, since a byte outside printable ASCII becomes '?'.
std::string fourCharText(vst2::VstInt32 code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(code) >> shift) & 0xff);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: talvo-info PLUGIN-FILE\n"
                             "Loads a VST 2 plug-in and prints its identity, parameters and "
                             "programs.\n");
        // With two arguments only --help gets here, so argc alone tells requested help from a
        // wrong command line.
        return argc == 2 ? 0 : 2;
    }
    std::string error;
    // Declared before the plug-in so that it is destroyed after it, on the early returns too.
    auto library = host::Library::open(argv[1], error);
    if (!library) {
        std::fprintf(stderr, "talvo-info: %s\n", error.c_str());
        return 1;
    }
    auto plugin = host::Plugin::create(*library, host::HostConfig{}, error);
    if (!plugin) {
        std::fprintf(stderr, "talvo-info: %s\n", error.c_str());
        return 1;
    }
    plugin->start(44100.0f, 512);
    const vst2::AEffect* effect = plugin->effect();

    std::printf("file:        %s\n", argv[1]);
    std::printf("effect:      %s\n", plugin->text(vst2::effGetEffectName).c_str());
    std::printf("product:     %s\n", plugin->text(vst2::effGetProductString).c_str());
    std::printf("vendor:      %s (version %ld)\n", plugin->text(vst2::effGetVendorString).c_str(),
                static_cast<long>(plugin->dispatch(vst2::effGetVendorVersion)));
    std::printf("unique ID:   %s\n", fourCharText(effect->uniqueID).c_str());
    std::printf("VST version: %ld\n", static_cast<long>(plugin->dispatch(vst2::effGetVstVersion)));
    std::printf("category:    %s\n",
                plugin->dispatch(vst2::effGetPlugCategory) == vst2::kPlugCategSynth ? "synth"
                                                                                    : "other");
    std::printf("inputs:      %d\n", effect->numInputs);
    std::printf("outputs:     %d\n", effect->numOutputs);
    for (vst2::VstInt32 i = 0; i < effect->numOutputs; ++i) {
        // Zeroed for each output, so a label the plug-in does not fill in prints as empty. The
        // %.63s below also bounds the read if the label has no terminator, and an output whose
        // query returns 0 is not listed.
        vst2::VstPinProperties pin{};
        if (plugin->dispatch(vst2::effGetOutputProperties, i, 0, &pin))
            std::printf("  output %d: %.63s\n", i, pin.label);
    }
    std::printf("parameters:  %d\n", effect->numParams);
    std::printf("programs:    %d\n", effect->numPrograms);
    for (vst2::VstInt32 i = 0; i < effect->numPrograms; ++i) {
        // Cleared in each round, so a name that is not filled in prints as blank instead of
        // repeating the one before. Asking by index lists the bank without selecting each program
        // in turn.
        char name[256] = {};
        plugin->dispatch(vst2::effGetProgramNameIndexed, i, -1, name);
        std::printf("  %2d %s\n", i, name);
    }
    return 0;
}
