// Small BMP images made in the tests, in the two forms a bitmap resource can take.
#pragma once

#include "platform/gui/gui_types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace guitest {

using Bytes = std::vector<unsigned char>;

// Stores v low byte first whatever the machine's own order. The vector must already reach at + 4,
// as nothing here grows or checks it.
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// 24 bits per pixel; bottom-up unless topDown; with the 14-byte file header unless bare.
inline Bytes makeBmp24(int w, int h, const std::function<gui::CPixel(int, int)>& pixel,
                       bool topDown = false, bool bare = false) {
    // Each row is padded to a multiple of four bytes: for w = 5, 15 bytes of colour become (15 +
    // 3) / 4 * 4 = 16.
    std::size_t rowBytes = (std::size_t(w) * 3 + 3) / 4 * 4;
    std::size_t header = bare ? 0 : 14;
    Bytes b(header + 40 + rowBytes * std::size_t(h), 0);
    if (!bare) {
        b[0] = 'B';
        b[1] = 'M';
        put32(b, 2, std::uint32_t(b.size()));
        put32(b, 10, std::uint32_t(header + 40));
    }
    put32(b, header, 40);
    put32(b, header + 4, std::uint32_t(w));
    // A negative height is how the format marks rows stored top first; the cast keeps its two's
    // complement bits.
    put32(b, header + 8, std::uint32_t(topDown ? -h : h));
    b[header + 12] = 1;
    b[header + 14] = 24;
    for (int y = 0; y < h; ++y) {
        // In the bottom-up form y = 0 goes to the last stored row, h - 1.
        std::size_t row = header + 40 + rowBytes * std::size_t(topDown ? y : h - 1 - y);
        for (int x = 0; x < w; ++x) {
            gui::CPixel p = pixel(x, y);
            b[row + std::size_t(x) * 3] = static_cast<unsigned char>(p);
            b[row + std::size_t(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
            b[row + std::size_t(x) * 3 + 2] = static_cast<unsigned char>(p >> 16);
        }
    }
    return b;
}

// 8 bits per pixel with a palette of palette.size() entries.
inline Bytes makeBmp8(int w, int h, const std::vector<gui::CPixel>& palette,
                      const std::function<int(int, int)>& index, bool topDown = false,
                      bool bare = false) {
    std::size_t rowBytes = (std::size_t(w) + 3) / 4 * 4;
    std::size_t header = bare ? 0 : 14;
    // Pixels follow the palette, so its size moves them: five entries with the file header give 14
    // + 40 + 20 = 74.
    std::size_t pixels = header + 40 + palette.size() * 4;
    Bytes b(pixels + rowBytes * std::size_t(h), 0);
    if (!bare) {
        b[0] = 'B';
        b[1] = 'M';
        put32(b, 2, std::uint32_t(b.size()));
        put32(b, 10, std::uint32_t(pixels));
    }
    put32(b, header, 40);
    put32(b, header + 4, std::uint32_t(w));
    put32(b, header + 8, std::uint32_t(topDown ? -h : h));
    b[header + 12] = 1;
    b[header + 14] = 8;
    put32(b, header + 32, std::uint32_t(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i)
        put32(b, header + 40 + i * 4, palette[i]); // B, G, R, 0 in memory
    for (int y = 0; y < h; ++y) {
        std::size_t row = pixels + rowBytes * std::size_t(topDown ? y : h - 1 - y);
        // The index is cut to a byte and not compared with the palette's size.
        for (int x = 0; x < w; ++x)
            b[row + std::size_t(x)] = static_cast<unsigned char>(index(x, y));
    }
    return b;
}

// A resource table for CBitmap's loader.
inline std::map<int, Bytes>& resources() {
    // One table for the whole program, so entries put in by one test stay until they are removed.
    static std::map<int, Bytes> table;
    return table;
}

// Hands out a pointer into the table's own bytes, valid only while that entry is neither changed
// nor erased. An unknown id leaves both outputs untouched.
inline bool loadResource(int id, const unsigned char** data, std::size_t* size) {
    auto it = resources().find(id);
    if (it == resources().end())
        return false;
    *data = it->second.data();
    *size = it->second.size();
    return true;
}

// A strip of n frames of w x h, frame k filled with frameColour(k) inside a one-pixel grey edge.
inline gui::CPixel frameColour(int k) {
    // Frame 1 gives 0x703011. Colours repeat after 16 frames, and the final 1 keeps each of them
    // apart from black and from the edge's 0x808080.
    return gui::CPixel(0x100000 * ((k * 7) % 16) + 0x001000 * ((k * 3) % 16) + 0x10 * (k % 16) + 1);
}

inline Bytes makeStrip(int w, int h, int frames) {
    return makeBmp8(
        w, h * frames,
        [&] {
            std::vector<gui::CPixel> palette;
            for (int k = 0; k < frames; ++k)
                palette.push_back(frameColour(k));
            // Added after the frame colours, so its index equals frames; that index must fit a
            // byte, which limits a strip to 255 frames.
            palette.push_back(0x808080);
            return palette;
        }(),
        [=](int x, int y) {
            // Frames are stacked downwards: with h = 10, y = 25 is row 5 of frame 2.
            bool edge = x == 0 || x == w - 1 || y % h == 0 || y % h == h - 1;
            return edge ? frames : y / h;
        });
}

} // namespace guitest
