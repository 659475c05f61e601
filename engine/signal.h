// Per-frame signal buffers and the port lists that wire them into module instances.
#pragma once

#include <cstdint>
#include <type_traits>

namespace talvo {

// One 32-bit float per frame of the current block.
using SignalBuffer = float;

// The ports of one side of a module type are named by an enum of its own (`Input`, `Output`)
// whose last name, `count`, is their number.
template <class Port>
inline constexpr std::int32_t kPortCount = static_cast<std::int32_t>(Port::count);

// One side (inputs or outputs) of a module instance: entry i is port i.
struct PortList {
    static constexpr int kMaxPorts = 5;
    SignalBuffer* ports[kMaxPorts] = {};
    std::int32_t length = 0;

    SignalBuffer* operator[](int i) const { return ports[i]; }
    template <class Port, std::enable_if_t<std::is_enum_v<Port>, int> = 0>
    SignalBuffer* operator[](Port port) const {
        return ports[static_cast<int>(port)];
    }
};

// The six per-frame control signals the MIDI distribution writes: frames 0 .. count-1 of each.
// All six null: a slice that is not rendered, whose frames nobody reads.
struct ControlSignals {
    SignalBuffer* notePitch = nullptr;
    SignalBuffer* gate = nullptr;
    SignalBuffer* velocity = nullptr;
    SignalBuffer* velocityGain = nullptr;
    SignalBuffer* modWheel = nullptr;
    SignalBuffer* pitchBend = nullptr;
};

} // namespace talvo
