// Software drawing into a 32-bit pixel surface (0x00RRGGBB, rows top to bottom), clipped to a
// rectangle. Every operation is integer arithmetic, so the same calls give the same pixels on
// every machine.
#pragma once

#include "platform/gui/gui_types.h"

namespace gui {

// Fonts 0..7; their pixel sizes are 12, 18, 14, 12, 11, 10, 9 and 13. The symbol font shares the
// sans-serif glyphs.
enum CFont : int {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
    kNumFonts
};

enum CHoriTxtAlign : int { kLeftText = 0, kCenterText, kRightText };

int fontPixelSize(int font); // 0 for a number outside the table

// The scales the editor draws at, in percent.
constexpr int kMinScalePercent = 100;
constexpr int kMaxScalePercent = 200;
constexpr int kScaleStepPercent = 25;
// The nearest step of a scale factor (1.0 = 100 %); NaN, infinities and anything out of range
// give the nearer end, 100 % for NaN.
int nearestScalePercent(double factor);
// A length or coordinate of the 100 % picture on a surface drawn at percent, rounded.
int scaleCoordinate(int v, int percent);

// Every operation takes coordinates of the 100 % picture; the context draws them at its scale
// onto a surface of the scaled size, so the whole picture grows together.
class CDrawContext {
public:
    // The surface (width x height pixels, the scaled size) is borrowed; it must outlive the
    // context. The scale is in percent, one of the steps.
    CDrawContext(CPixel* pixels, int width, int height, int scalePercent = 100);

    int getWidth() const { return width; } // of the surface, scaled pixels
    int getHeight() const { return height; }
    int getScalePercent() const { return scale; }
    int toSurface(int v) const { return scaleCoordinate(v, scale); }
    CRect toSurface(const CRect& r) const;
    CPixel* getPixels() { return pixels; }
    CPixel getPixel(int x, int y) const; // surface pixels

    void setClipRect(const CRect& clip); // limited to the surface
    void resetClipRect();
    const CRect& getClipRect() const { return clipRect; }

    void setFillColor(const CColor& c) { fillColor = c; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    void setFontColor(const CColor& c) { fontColor = c; }
    void setFont(int font); // numbers outside 0..7 keep the current font
    int getFont() const { return font; }

    void fillRect(const CRect& r);
    void drawRect(const CRect& r);                       // a one-pixel frame inside r
    void drawLine(const CPoint& from, const CPoint& to); // horizontal or vertical, frame colour
    // A one-pixel border inside r that looks pressed into the panel: the frame colour above and
    // left, the light colour below and right.
    void drawSunkenBorder(const CRect& r, const CColor& light);
    // Opaque copy of a source image area, starting at offset, into dest. The source is drawn
    // at the context's scale: its size and the offset are the scaled ones.
    void blit(const CPixel* source, int sourceWidth, int sourceHeight, const CRect& dest,
              const CPoint& offset);

    // Width of a string in the current font, whole pixels.
    int getStringWidth(const char* text) const;
    // One line of text, vertically centred in r and clipped to it; the rectangle is filled with
    // the fill colour first when opaque.
    void drawString(const char* text, const CRect& r, bool opaque = false,
                    CHoriTxtAlign align = kCenterText);

    // The union of everything drawn since the last call, surface pixels, for presenting on a
    // screen.
    CRect takeTouchedRect();

private:
    void touch(const CRect& r) { touched = touched.unite(r); }
    void fillSurfaceRect(const CRect& surfaceArea, CPixel p);

    CPixel* pixels;
    int width;
    int height;
    int scale;
    CRect clipRect;        // 100 % coordinates, as given
    CRect surfaceClipRect; // the same on the surface
    CRect touched;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kBlackCColor;
    int font = kSystemFont;
};

} // namespace gui
