// Per-frame signal buffers and the port lists that wire them into module instances.
#pragma once

#include <cstdint>

namespace talvo {

// One 32-bit float per frame of the current block.
using SignalBuffer = float;

// One side (inputs or outputs) of a module instance: entry i is port i.
struct PortList {
    static constexpr int kMaxPorts = 5;
    SignalBuffer* ports[kMaxPorts] = {};
    std::int32_t length = 0;

    SignalBuffer* operator[](int i) const { return ports[i]; }
};

} // namespace talvo
