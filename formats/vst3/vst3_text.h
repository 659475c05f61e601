// Texts between the plug-in (8-bit, ASCII) and the format (UTF-16).
#pragma once

#include "formats/vst3/abi/vst3_abi.h"

#include <cstddef>

namespace talvo::vst3_adapter {

// `source` into `text` of `capacity` characters, cut to fit and always terminated.
void copyText(vst3::TChar* text, std::size_t capacity, const char* source);
inline void copyText(vst3::String128 text, const char* source) {
    copyText(text, 128, source);
}
// A UTF-16 text into `text` of `capacity` bytes; characters past ASCII become '?'. False when
// it does not fit.
bool narrowText(const vst3::TChar* source, char* text, std::size_t capacity);

} // namespace talvo::vst3_adapter
