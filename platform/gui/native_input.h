// The back ends' translation of a window system's input codes into the layer's own: each back
// end lists its system's codes in small tables and reads them through these, so that no back end
// needs another's system headers.
#pragma once

#include "platform/gui/gui_types.h"

#include <cstddef>
#include <cstdint>

namespace gui {

// A flag of a native state word (a button or modifier mask) and the CButtonState bit it stands
// for.
struct NativeFlag {
    std::uintptr_t native;
    long bit;
};

// The CButtonState bits of the flags set in a native state word.
template <std::size_t N>
long buttonsFromNative(std::uintptr_t state, const NativeFlag (&flags)[N]) {
    long buttons = 0;
    for (const NativeFlag& flag : flags)
        if (state & flag.native)
            buttons |= flag.bit;
    return buttons;
}

// A native key code and the CVirtualKey it stands for.
struct NativeKey {
    std::uintptr_t native;
    int key;
};

// The CVirtualKey of a native key code: kKeyNone for one not in the table.
template <std::size_t N> int virtualKeyFromNative(std::uintptr_t code, const NativeKey (&keys)[N]) {
    for (const NativeKey& entry : keys)
        if (entry.native == code)
            return entry.key;
    return kKeyNone;
}

} // namespace gui
