// Wiring helpers for driving one module on plain vectors.
#pragma once

#include "engine/signal.h"

#include <initializer_list>
#include <vector>

namespace talvo::test {

using Signal = std::vector<float>;

inline PortList portsOf(std::initializer_list<Signal*> signals) {
    PortList list;
    for (Signal* signal : signals)
        list.ports[list.length++] = signal->data();
    return list;
}

// A gate as the MIDI distribution writes it: 2 on the first frame of a note, 1 while it is
// held, 0 without a note.
inline void appendGate(Signal& gate, float value, int frames = 1) {
    gate.insert(gate.end(), frames, value);
}

} // namespace talvo::test
