// The language of the CLAP target's inputs, shared with the seed writer: a start (a rate from the
// intake target's list, the largest block), then one host call or event per leading byte, each
// followed by its arguments. Events wait in the host's list until a Process or a Flush.
#pragma once

#include "fuzz/intake_script.h"

#include <cstdint>

namespace fuzz {

enum class ClapOp : std::uint8_t {
    ParamValue,   // id (byte: 61 and up name no parameter), time (u16), value (8 raw bytes of a
                  // double: NaN, infinities, huge values)
    ParamInRange, // id (byte % 61), value (byte / 255 of the declared range)
    Note,         // kind (byte % 3: on, off, choke), time (u16), key, channel (int8 each: -1 is
                  // any), velocity (8 raw bytes of a double)
    Midi,         // time (u16), three bytes
    RawEvent,     // size (byte), type (u16), space (byte: odd = another space), time (u16),
                  // then 40 bytes of body
    Process,      // frames (u16 % (kMaxFrames + 1)): the events so far, in a run
    Flush,        // the events so far, through params.flush
    Activate,     // deactivate, then activate at a rate (byte: below kRateCount one of kRates,
                  // else 8 raw bytes of a double) with a largest block (u16: 0 is refused)
    LoadBytes,    // length (byte; 255: the length of a state, 274; 254: a state's length, 4
                  // more and a tail of (byte) more, a tuned state's), then that many bytes
    ChangeState,  // the state saved now with one byte (u16 % its size) xor-ed (byte), loaded
    Reset,        //
    Preset,       // a factory program by number (byte: also numbers no program has)
    Count
};

// A state's length (formats/state/plugin_state.h), for LoadBytes; a tuned state's is this, 4
// bytes of the tuning's length and the tuning.
constexpr int kClapStateSize = 274;

} // namespace fuzz
