/*
 * Draws rectangles, lines, image copies and text into a pixel buffer held as rows of width pixels.
 * Each drawing call first intersects its rectangle with the clip rectangle, which is kept inside
 * the surface, and so the inner loops index pixels without further checks. Lines, frames and
 * borders all end in fillRect, while blit and drawString write pixels themselves. Each adds the
 * area it wrote to one touched rectangle, which takeTouchedRect hands out and empties.
 */
#include "platform/gui/cdrawcontext.h"

#include "platform/font/font_atlas.h"

#include <cstddef>

namespace gui {

namespace {

// Indexed by CFont, so the order must match the enumerators; an entry left out would become size
// 0.
constexpr int kFontPixelSizes[kNumFonts] = {12, 18, 14, 12, 11, 10, 9, 13};

// Adding 127 before dividing by 255 rounds each channel to nearest, so alpha 0 returns under and
// 255 returns over exactly. White over black at alpha 128 gives (255 * 128 + 127) / 255 = 128.
CPixel blend(CPixel under, CPixel over, unsigned alpha) {
    unsigned inverse = 255 - alpha;
    unsigned r = (((over >> 16) & 255) * alpha + ((under >> 16) & 255) * inverse + 127) / 255;
    unsigned g = (((over >> 8) & 255) * alpha + ((under >> 8) & 255) * inverse + 127) / 255;
    unsigned b = ((over & 255) * alpha + (under & 255) * inverse + 127) / 255;
    return (CPixel(r) << 16) | (CPixel(g) << 8) | CPixel(b);
}

// Plain division truncates towards zero, which would shift positions left of 0 by a pixel. Here -1
// gives -1, -64 gives -1 and -65 gives -2.
int floorDiv64(int v) {
    return v >= 0 ? v / 64 : -((-v + 63) / 64);
}

const FontGlyph* glyphOf(const FontFace& face, char c) {
    // The cast keeps bytes above 127 from turning negative where char is signed. Text is looked up
    // byte by byte, so a multi-byte character counts as several glyphs.
    int code = static_cast<unsigned char>(c);
    if (code < kFirstGlyph || code > kLastGlyph)
        code = '?';
    return &face.glyphs[code - kFirstGlyph];
}

} // namespace

int fontPixelSize(int font) {
    return font >= 0 && font < kNumFonts ? kFontPixelSizes[font] : 0;
}

// A null surface gets size 0, so the clip is empty and drawing returns before touching the
// pointer.
CDrawContext::CDrawContext(CPixel* surface, int w, int h)
    : pixels(surface), width(surface ? w : 0), height(surface ? h : 0),
      clipRect(0, 0, width, height) {}

CPixel CDrawContext::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

void CDrawContext::setClipRect(const CRect& clip) {
    clipRect = clip.intersection(CRect(0, 0, width, height));
}

void CDrawContext::resetClipRect() {
    clipRect = CRect(0, 0, width, height);
}

void CDrawContext::setFont(int f) {
    if (f >= 0 && f < kNumFonts)
        font = f;
}

void CDrawContext::fillRect(const CRect& r) {
    CRect area = r.intersection(clipRect);
    if (area.isEmpty())
        return;
    CPixel p = fillColor.pixel();
    for (int y = area.top; y < area.bottom; ++y) {
        CPixel* row = pixels + std::size_t(y) * std::size_t(width);
        for (int x = area.left; x < area.right; ++x)
            row[x] = p;
    }
    touch(area);
}

// Both end points are drawn, in either order: (2,5) to (6,5) fills x 2 to 6, five pixels. A
// slanted line draws nothing.
void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
    CRect line;
    if (from.y == to.y)
        line = CRect(from.x < to.x ? from.x : to.x, from.y, (from.x < to.x ? to.x : from.x) + 1,
                     from.y + 1);
    else if (from.x == to.x)
        line = CRect(from.x, from.y < to.y ? from.y : to.y, from.x + 1,
                     (from.y < to.y ? to.y : from.y) + 1);
    else
        return;
    // fillRect paints in the fill colour, so the frame colour is lent to it and the caller's
    // colour restored.
    CColor saved = fillColor;
    fillColor = frameColor;
    fillRect(line);
    fillColor = saved;
}

void CDrawContext::drawRect(const CRect& r) {
    if (r.isEmpty())
        return;
    drawLine(CPoint(r.left, r.top), CPoint(r.right - 1, r.top));
    drawLine(CPoint(r.left, r.bottom - 1), CPoint(r.right - 1, r.bottom - 1));
    drawLine(CPoint(r.left, r.top), CPoint(r.left, r.bottom - 1));
    drawLine(CPoint(r.right - 1, r.top), CPoint(r.right - 1, r.bottom - 1));
}

void CDrawContext::drawSunkenBorder(const CRect& r, const CColor& light) {
    if (r.isEmpty())
        return;
    drawLine(CPoint(r.left, r.top), CPoint(r.right - 1, r.top));
    drawLine(CPoint(r.left, r.top), CPoint(r.left, r.bottom - 1));
    CColor dark = frameColor;
    frameColor = light;
    // Drawn after the dark lines, the light ones own the top right and bottom left corners.
    drawLine(CPoint(r.left, r.bottom - 1), CPoint(r.right - 1, r.bottom - 1));
    drawLine(CPoint(r.right - 1, r.top), CPoint(r.right - 1, r.bottom - 1));
    frameColor = dark;
}

void CDrawContext::blit(const CPixel* source, int sourceWidth, int sourceHeight, const CRect& dest,
                        const CPoint& offset) {
    if (!source || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // The destination area whose source pixels exist.
    CRect fromSource(dest.left - offset.x, dest.top - offset.y, dest.left - offset.x + sourceWidth,
                     dest.top - offset.y + sourceHeight);
    // With dest.left 10, offset.x 4 and a source 20 wide, source column 0 would fall at x 6, so
    // columns exist for x 6 to 25 and drawing starts at 10 with column 4. This limit also keeps
    // the source index below from going negative.
    CRect area = dest.intersection(clipRect).intersection(fromSource);
    if (area.isEmpty())
        return;
    for (int y = area.top; y < area.bottom; ++y) {
        const CPixel* in = source +
                           std::size_t(y - dest.top + offset.y) * std::size_t(sourceWidth) +
                           std::size_t(area.left - dest.left + offset.x);
        CPixel* out = pixels + std::size_t(y) * std::size_t(width) + std::size_t(area.left);
        for (int x = 0; x < area.width(); ++x)
            out[x] = in[x];
    }
    touch(area);
}

int CDrawContext::getStringWidth(const char* text) const {
    const FontFace* face = fontFaceForPixelSize(fontPixelSize(font));
    if (!face || !text)
        return 0;
    int advance = 0;
    for (const char* c = text; *c; ++c)
        advance += glyphOf(*face, *c)->advance64;
    // Rounded once, at the end: three advances of 480 (7.5 pixels) give 23, where rounding each
    // would give 24.
    return (advance + 32) / 64;
}

void CDrawContext::drawString(const char* text, const CRect& r, bool opaque, CHoriTxtAlign align) {
    // Filled before the checks below, so the background appears even when there is no text or
    // font.
    if (opaque)
        fillRect(r);
    const FontFace* face = fontFaceForPixelSize(fontPixelSize(font));
    if (!face || !text || r.isEmpty())
        return;
    CRect area = r.intersection(clipRect);
    if (area.isEmpty())
        return;

    int textAdvance = 0;
    for (const char* c = text; *c; ++c)
        textAdvance += glyphOf(*face, *c)->advance64;
    // Text wider than r makes the added term negative when centred or right-aligned; it then
    // starts left of r and is clipped.
    int pen = r.left * 64; // 1/64 pixel
    if (align == kCenterText)
        pen += (r.width() * 64 - textAdvance) / 2;
    else if (align == kRightText)
        pen += r.width() * 64 - textAdvance;
    int lineHeight = face->ascent + face->descent;
    int lineTop = r.top + (r.height() - lineHeight) / 2;
    CPixel colour = fontColor.pixel();

    for (const char* c = text; *c; ++c) {
        const FontGlyph* g = glyphOf(*face, *c);
        // Only the drawing position is rounded, to the nearest pixel (pen 100 gives 2, pen -40
        // gives -1); pen keeps its fraction, so errors do not add up along the line.
        int gx = floorDiv64(pen + 32) + g->left;
        int gy = lineTop + g->top;
        const unsigned char* coverage = face->coverage + g->offset;
        for (int y = 0; y < g->height; ++y) {
            int py = gy + y;
            if (py < area.top || py >= area.bottom)
                continue;
            CPixel* row = pixels + std::size_t(py) * std::size_t(width);
            for (int x = 0; x < g->width; ++x) {
                int px = gx + x;
                unsigned alpha = coverage[y * g->width + x];
                if (px < area.left || px >= area.right || alpha == 0)
                    continue;
                row[px] = alpha == 255 ? colour : blend(row[px], colour, alpha);
            }
        }
        pen += g->advance64;
    }
    // Reports the whole clipped rectangle, not just the glyph pixels.
    touch(area);
}

CRect CDrawContext::takeTouchedRect() {
    CRect r = touched;
    touched = CRect();
    return r;
}

} // namespace gui
