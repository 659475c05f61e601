// Host detection reads at most the 128 bytes it hands out and compares texts only up to their
// terminator, whatever the host writes into them.
#include "shell/synth_plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// What the fake host writes into the plug-in's 128-byte buffers: `bytes` exactly as given.
std::string vendorBytes, productBytes;

vst2::VstIntPtr VST_CALLBACK writingHost(vst2::AEffect*, vst2::VstInt32 opcode, vst2::VstInt32,
                                         vst2::VstIntPtr, void* ptr, float) {
    switch (opcode) {
    case vst2::audioMasterVersion:
        return 2400;
    case vst2::audioMasterGetVendorString:
        std::memcpy(ptr, vendorBytes.data(), vendorBytes.size());
        return 1;
    case vst2::audioMasterGetProductString:
        std::memcpy(ptr, productBytes.data(), productBytes.size());
        return 1;
    default:
        return 0;
    }
}

struct Case {
    std::string vendor, product;
    int polls;
};

TEST(HostText, ComparedUpToTheTerminatorWithin128Bytes) {
    using namespace std::string_literals;
    const Case cases[] = {
        {"Steinberg\0"s, "Cubase VST\0"s, 0},
        {"Steinberg\0left over bytes"s, "Cubase VST\0Cubase SX\0"s, 0},
        {std::string(128, 'S'), "Cubase VST\0"s, 1}, // no terminator at all
        {"Steinberg\0"s, std::string(128, 'C'), 1},
        {"Steinberg"s + std::string(119, '\xff'), "Cubase VST\0"s, 1},
        {"FXpansion Audio\0"s, "VST-DX Adapter 4.0\0"s, 0},
        {"Image-Line\0"s, "Fruity Wrapper\0"s, 0},
        {"Image-Line\0"s, "Fruity Wrapper"s + std::string(114, ' '), 1},
    };
    for (const Case& c : cases) {
        vendorBytes = c.vendor;
        productBytes = c.product;
        talvo::SynthPlugin plugin(&writingHost);
        EXPECT_EQ(plugin.pollsHost(), c.polls) << c.vendor.c_str() << " / " << c.product.c_str();
    }
}

} // namespace
