/*
 * Converts text between 8-bit and 16-bit characters into buffers of fixed capacity, cutting what
 * does not fit and still leaving a terminator.
 */
#include "formats/vst3/vst3_text.h"

namespace talvo::vst3_adapter {

void copyText(vst3::TChar* text, std::size_t capacity, const char* source) {
    if (!text || capacity == 0)
        return;
    std::size_t i = 0;
    for (; source && source[i] && i + 1 < capacity; ++i)
        text[i] = static_cast<unsigned char>(source[i]);
    text[i] = 0;
}

bool narrowText(const vst3::TChar* source, char* text, std::size_t capacity) {
    if (!source || !text || capacity == 0)
        return false;
    for (std::size_t i = 0; i < capacity; ++i) {
        const vst3::TChar c = source[i];
        text[i] = c < 0x80 ? static_cast<char>(c) : '?';
        if (c == 0)
            return true;
    }
    // No terminator came within the capacity, so the last character copied gives way to one.
    text[capacity - 1] = 0;
    return false;
}

} // namespace talvo::vst3_adapter
