// Glyphs rasterised ahead of time (platform/font/tools/make_font_atlas.py), printable ASCII only.
#pragma once

namespace gui {

constexpr int kFirstGlyph = 32;
constexpr int kLastGlyph = 126;

struct FontGlyph {
    int advance64; // pen advance in 1/64 pixel
    int left;      // coverage box relative to the pen position, pixels
    int top;       // ... and to the top of the ascent
    int width;
    int height;
    int offset; // index of the first coverage byte
};

struct FontFace {
    int pixelSize;
    int ascent; // pixels above the baseline
    int descent;
    const FontGlyph* glyphs; // kFirstGlyph .. kLastGlyph
    const unsigned char* coverage;
};

// Null for a size that was not rasterised.
const FontFace* fontFaceForPixelSize(int pixelSize);

} // namespace gui
