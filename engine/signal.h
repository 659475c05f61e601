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
