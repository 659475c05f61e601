// Bitmap decoding, reference counting and the drawing context's pixels.
#include "tests/support/gui_fixture.h"

#include <cstring>

using namespace gui;
using namespace guitest;

namespace {

// The value tells x, y and the colour channels apart: the low byte is 3 * (x + 1) and y counts in
// the top hex digit. Pixel (0, 0) gives 0x010203, (1, 0) gives 0x020406 and (0, 1) gives 0x110203,
// so swapped channels, columns or rows show up as wrong pixels.
CPixel checker(int x, int y) {
    return CPixel(0x010203 * unsigned(x + 1) + 0x100000 * unsigned(y));
}

class BitmapTest : public GuiTest {};

TEST_F(BitmapTest, DecodesBothDepthsInEveryLayout) {
    const std::vector<CPixel> palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0x123456};
    // Each row starts at another palette entry (0, 2, 4 for y = 0, 1, 2), so rows decoded in the
    // wrong order cannot pass.
    auto index = [](int x, int y) { return (x + 2 * y) % 5; };
    struct Case {
        const char* name;
        Bytes data;
        bool eightBit;
    };
    // Widths 3 and 5 need row padding; both row orders; file and resource forms.
    std::vector<Case> cases = {
        {"24 bottom-up file", makeBmp24(3, 4, checker), false},
        {"24 top-down file", makeBmp24(3, 4, checker, true), false},
        {"24 bottom-up resource", makeBmp24(3, 4, checker, false, true), false},
        {"8 bottom-up file", makeBmp8(5, 3, palette, index), true},
        {"8 top-down resource", makeBmp8(5, 3, palette, index, true, true), true},
    };
    for (Case& c : cases) {
        CBitmap* bitmap = new CBitmap(c.data.data(), c.data.size());
        ASSERT_TRUE(bitmap->isLoaded()) << c.name;
        int w = c.eightBit ? 5 : 3, h = c.eightBit ? 3 : 4;
        EXPECT_EQ(bitmap->getWidth(), w) << c.name;
        EXPECT_EQ(bitmap->getHeight(), h) << c.name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Decoded pixels are expected top row first and without padding, whichever order
                // the data stores its rows in.
                CPixel want = c.eightBit ? palette[std::size_t(index(x, y))] : checker(x, y);
                EXPECT_EQ(bitmap->getPixels()[y * w + x], want) << c.name << " " << x << "," << y;
            }
        bitmap->forget();
    }
}

// Each case spoils one property of a bitmap that is otherwise well formed, so a rejection can be
// put down to that property.
TEST_F(BitmapTest, MalformedDataGivesAnEmptyBitmap) {
    Bytes good = makeBmp24(4, 4, checker);
    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"empty", Bytes()});
    cases.push_back({"truncated rows", Bytes(good.begin(), good.end() - 5)});
    Bytes depth = good;
    // The info header follows the 14-byte file header and holds the bit depth at its offset 14.
    // Writing the low byte is enough, as 24 and 16 both fit in it.
    depth[14 + 14] = 16;
    cases.push_back({"16 bits", depth});
    Bytes huge = good;
    // At three bytes a pixel this width needs more than 32 bits for its row size.
    put32(huge, 14 + 4, 0x7fffffff);
    cases.push_back({"huge width", huge});
    Bytes offset = good;
    // The four rows take 48 bytes, and 0xfffffff0 + 48 wraps to 32 in 32 bits, so a bounds check
    // on a wrapped sum would let this offset through.
    put32(offset, 10, 0xfffffff0u);
    cases.push_back({"pixel offset past the end", offset});
    Bytes palette = makeBmp8(2, 2, {0, 1}, [](int, int) { return 0; });
    // Offset 32 of the info header is the number of palette colours; 8-bit pixels can address no
    // more than 256.
    put32(palette, 14 + 32, 100000);
    cases.push_back({"palette too long", palette});
    for (auto& c : cases) {
        CBitmap* bitmap = new CBitmap(c.second.data(), c.second.size());
        EXPECT_FALSE(bitmap->isLoaded()) << c.first;
        EXPECT_EQ(bitmap->getWidth(), 0) << c.first;
        bitmap->forget();
    }
}

TEST_F(BitmapTest, LoadsByResourceIdAndCountsReferences) {
    resources()[500] = makeBmp24(2, 2, checker, false, true);
    CBitmap* bitmap = new CBitmap(500);
    EXPECT_TRUE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getNbReference(), 1);
    CBitmap* missing = new CBitmap(501);
    EXPECT_FALSE(missing->isLoaded());
    missing->forget();

    // Taken after the missing bitmap is released, so the only later change in the count is the
    // loss of the bitmap under test.
    int alive = CBitmap::getInstanceCount();
    {
        RecordingFrame frame(log);
        frame.setBackground(bitmap);
        frame.addView(new CAnimKnob(CRect(0, 0, 2, 1), &listener, 1, 2, 1, bitmap));
        frame.addView(new CMovieBitmap(CRect(2, 0, 4, 1), &listener, 2, 2, 1, bitmap));
        // The four are the creator, the frame's background and the two controls.
        EXPECT_EQ(bitmap->getNbReference(), 4);
        bitmap->forget(); // the creator's reference
        EXPECT_EQ(CBitmap::getInstanceCount(), alive);
    }
    EXPECT_EQ(CBitmap::getInstanceCount(), alive - 1); // freed with the last holder
    resources().erase(500);
}

TEST_F(BitmapTest, BlitCopiesTheOffsetAreaClippedToContextAndSource) {
    std::vector<CPixel> surface(10 * 10, 0xeeeeee);
    CDrawContext context(surface.data(), 10, 10);
    Bytes data = makeBmp24(4, 6, checker);
    CBitmap* bitmap = new CBitmap(data.data(), data.size());
    context.setClipRect(CRect(0, 0, 9, 9));
    // Source rows 3..5 land at y 7..8 (clip) ; x from 8 is clipped at 9.
    bitmap->draw(&context, CRect(7, 7, 12, 12), CPoint(1, 3));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 7 && x < 9 && y >= 7 && y < 9; // source x 1..2 exist, y 3..4
            // The offset (1, 3) is the source pixel that lands on the rectangle's corner: (7, 7)
            // shows source (1, 3) and (8, 8) shows source (2, 4).
            CPixel want = inside ? checker(x - 7 + 1, y - 7 + 3) : 0xeeeeee;
            EXPECT_EQ(surface[std::size_t(y * 10 + x)], want) << x << "," << y;
        }
    // The touched area is what remains after clipping, not the rectangle asked for.
    EXPECT_EQ(context.takeTouchedRect(), CRect(7, 7, 9, 9));
    bitmap->forget();
}

TEST_F(BitmapTest, TextIsCentredClippedAndTheSameEveryTime) {
    const int w = 120, h = 20;
    std::vector<CPixel> a(w * h, 0xffffff), b(w * h, 0xffffff);
    CDrawContext ca(a.data(), w, h), cb(b.data(), w, h);
    for (CDrawContext* c : {&ca, &cb}) {
        c->setFont(kNormalFontSmall);
        c->setFontColor(kBlackCColor);
        c->drawString("Version 0.15", CRect(10, 2, 110, 17));
    }
    EXPECT_EQ(a, b);
    // The bounds start inverted so that the first inked pixel sets them; maxX still at -1 means
    // nothing was drawn.
    int minX = w, maxX = -1, minY = h, maxY = -1, partial = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            CPixel p = a[std::size_t(y * w + x)];
            if (p == 0xffffff)
                continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            // Black text on white leaves 0 where a glyph covers the pixel fully, so any other
            // value here is a blended edge.
            if (p != 0)
                ++partial;
        }
    ASSERT_GE(maxX, 0) << "nothing drawn";
    EXPECT_GE(minY, 2);
    EXPECT_LT(maxY, 17);
    EXPECT_GT(partial, 0) << "glyph edges are anti-aliased";
    // Horizontally centred within a pixel or two of glyph side bearings.
    EXPECT_NEAR((minX + maxX + 1) / 2.0, 60.0, 2.0);
    ca.setFont(kNormalFontSmall);
    // The measured width may include side bearings that leave no ink, hence the tolerance.
    EXPECT_NEAR(ca.getStringWidth("Version 0.15"), maxX - minX + 1, 2);

    // Each font has its size: a larger font makes a wider string.
    int last = 0;
    // The fonts are listed by rising width, which the strict comparison relies on; kSymbolFont
    // belongs between kNormalFont and kNormalFontBig.
    for (int font : {kNormalFontVerySmall, kNormalFontSmaller, kNormalFontSmall, kNormalFont,
                     kSymbolFont, kNormalFontBig, kNormalFontVeryBig}) {
        ca.setFont(font);
        int width = ca.getStringWidth("0123456789");
        EXPECT_GT(width, last) << "font " << font;
        last = width;
    }

    // Clipped to the rectangle: nothing outside it changes.
    std::vector<CPixel> c(w * h, 0xffffff);
    CDrawContext cc(c.data(), w, h);
    cc.setFont(kNormalFontVeryBig);
    cc.drawString("WWWWWWWWWWWW", CRect(40, 5, 80, 12));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!CRect(40, 5, 80, 12).pointInside(CPoint(x, y))) {
                // An assertion rather than an expectation, so that a spill stops at the first
                // wrong pixel instead of reporting each one.
                ASSERT_EQ(c[std::size_t(y * w + x)], 0xffffffu) << x << "," << y;
            }
        }
}

} // namespace
