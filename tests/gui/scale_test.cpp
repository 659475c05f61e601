// Drawing above 100 %: the scale steps, the desktop's settings read as a step, the frame's
// surface and input at a scale, bitmaps resampled by area, and the PNG form of the 2x set.
#include "platform/gui/desktop_scale.h"
#include "platform/gui/png_decoder.h"
#include "tests/support/gui_fixture.h"

#include <cmath>
#include <limits>

using namespace gui;
using namespace guitest;

namespace {

// Follows a display scale from the desktop's settings to the pixels drawn. A factor is snapped to
// one of the steps 100, 125, 150, 175 or 200 percent, a frame built with that percentage scales
// its surface and maps input back, and a bitmap needs prepareScale() for the step before it can
// draw there. Below that, area resampling is checked on bare pixel arrays. The PNG decoder is fed
// a tiny image built in memory, first whole, then cut short or with one byte changed. The frames
// here have no window or editor.
TEST(ScaleSteps, FactorsGoToTheNearestStepAndOddOnesToAnEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1.125 lies midway between two steps and goes up, while 1.12 stays at 100. Factors past
    // either end take that end's step, and NaN, which is near to nothing, takes 100.
    const struct {
        double factor;
        int percent;
    } cases[] = {{1.0, 100},  {1.12, 100}, {1.125, 125}, {1.3, 125}, {1.5, 150},
                 {1.76, 175}, {2.0, 200},  {3.0, 200},   {0.5, 100}, {0.0, 100},
                 {-2.0, 100}, {nan, 100},  {inf, 200},   {-inf, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(nearestScalePercent(c.factor), c.percent) << c.factor;
}

TEST(ScaleSteps, DesktopSettingsGiveXftDpiFirstThenGdkScale) {
    // The dpi is divided by 96 before it is snapped: 144 gives 1.5 and so 150, 9600 gives 100 and
    // so the top step. GDK_SCALE counts only when it is a number as a whole, so "2x" leaves 100.
    const struct {
        const char* resources;
        const char* gdkScale;
        int percent;
    } cases[] = {
        {"Xft.dpi:\t192\n", nullptr, 200},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", nullptr, 150},
        {"Xft.dpi: 120", nullptr, 125},
        {"Xft.dpi:\t96\n", "2", 100}, // the resource database wins
        {"Xft.dpi:\t9600\n", nullptr, 200},
        {"Xft.dpi:\t0\n", "2", 200}, // no usable dpi: GDK_SCALE
        {"Xft.dpi:\tnan\n", nullptr, 100},
        {"Xft.dpi:\tbig\n", nullptr, 100},
        {"XXft.dpi:\t192\n", nullptr, 100}, // another resource's name
        {nullptr, "2", 200},
        {"", "3", 200},
        {nullptr, "1", 100},
        {nullptr, "0", 100},
        {nullptr, "2x", 100},
        {nullptr, "", 100},
        {nullptr, nullptr, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scalePercentFromDesktopSettings(c.resources, c.gdkScale), c.percent)
            << (c.resources ? c.resources : "(none)") << " / " << (c.gdkScale ? c.gdkScale : "-");
}

// Every surface pixel goes back to the 100 % pixel it was drawn for, at every step.
TEST(ScaleSteps, FrameSurfaceHasTheScaledSizeAndInputGoesBackToTheDrawnPixel) {
    for (int percent : {100, 125, 150, 175, 200}) {
        SCOPED_TRACE(percent);
        CFrame frame(CRect(0, 0, 40, 30), nullptr, nullptr, percent);
        EXPECT_EQ(frame.getScalePercent(), percent);
        EXPECT_EQ(frame.getWidth(), 40);
        EXPECT_EQ(frame.getSurfaceWidth(), scaleCoordinate(40, percent));
        EXPECT_EQ(frame.getSurfaceHeight(), scaleCoordinate(30, percent));
        for (int x = 0; x < frame.getSurfaceWidth(); ++x) {
            // Only the x of the answer is read. The two bounds below leave one possible value: at
            // 200 %, surface x 5 must give 2, since 2 starts at 4 and 3 starts at 6.
            int back = frame.fromSurface(CPoint(x, x)).x;
            EXPECT_LE(scaleCoordinate(back, percent), x) << x;
            EXPECT_GT(scaleCoordinate(back + 1, percent), x) << x;
        }
    }
    // A percentage between the steps is snapped too, here to the nearer 125 instead of 150.
    CFrame odd(CRect(0, 0, 40, 30), nullptr, nullptr, 130);
    EXPECT_EQ(odd.getScalePercent(), 125);
}

TEST_F(GuiTest, ShapesAndBitmapsGrowTogetherAtAScale) {
    CFrame frame(CRect(0, 0, 8, 6), nullptr, nullptr, 200);
    CDrawContext* context = frame.getDrawContext();
    context->setFillColor(CColor{255, 0, 0});
    // Right and bottom edges are exclusive. At 200 % the corners double to (2, 2) and (6, 4), so x
    // 2 to 5 and y 2 to 3 turn red.
    context->fillRect(CRect(1, 1, 3, 2));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(frame.getPixel(x, y), x >= 2 && x < 6 && y >= 2 && y < 4 ? 0xff0000u : 0u)
                << x << ", " << y;

    // Without a 2x form the 100 % pixels are resampled: at 200 % each becomes a 2 x 2 block.
    Bytes data = makeBmp24(3, 2, [](int x, int y) { return CPixel(0x102030 * (x + 3 * y + 1)); });
    CBitmap* bitmap = new CBitmap(data.data(), data.size());
    bitmap->draw(context, CRect(4, 3, 7, 5)); // nothing prepared yet: nothing drawn
    EXPECT_EQ(frame.getPixel(8, 6), 0u);
    ASSERT_TRUE(bitmap->prepareScale(200));
    bitmap->draw(context, CRect(4, 3, 7, 5), CPoint(0, 0));
    // The target rectangle doubles to x 8 to 13 and y 6 to 9. Halving a surface position and
    // taking off the corner (4, 3) gives the source pixel: (13, 9) becomes column 2, row 1, index
    // 5. getPixels() must therefore still give the 100 % pixels after prepareScale().
    for (int y = 6; y < 10; ++y)
        for (int x = 8; x < 14; ++x)
            EXPECT_EQ(frame.getPixel(x, y), bitmap->getPixels()[(y / 2 - 3) * 3 + (x / 2 - 4)])
                << x << ", " << y;
    bitmap->forget();
}

TEST(ScaleSteps, AreaResamplingAveragesAndKeepsAFlatColourFlat) {
    // 4 x 2 to 2 x 1: each target pixel the rounded mean of its 2 x 2 block.
    const CPixel source[8] = {0x000000, 0x020406, 0xff0000, 0xff0000,
                              0x040404, 0x060606, 0x00ff00, 0x00ff00};
    CPixel target[2] = {};
    resampleByArea(source, 4, 2, target, 2, 1);
    EXPECT_EQ(target[0], 0x030404u); // green 3.5 rounds up
    // Two full and two empty values per channel average 127.5, which rounds up to 0x80.
    EXPECT_EQ(target[1], 0x808000u);

    // 25, 30, 35 and 13 do not divide 40, so target pixels cover fractions of source pixels. The
    // weights of those fractions must add up to a whole, or the flat colour would drift.
    for (int size : {20, 25, 30, 35, 40, 13}) {
        std::vector<CPixel> flat(40 * 40, 0x7f3fc1), out(std::size_t(size) * std::size_t(size));
        resampleByArea(flat.data(), 40, 40, out.data(), size, size);
        for (CPixel p : out)
            ASSERT_EQ(p, 0x7f3fc1u) << size;
    }
}

// A 3 x 2 RGB PNG in one stored deflate block, rows filtered by none and by "up".
Bytes tinyPng() {
    // Each row is a filter byte and nine colour bytes. The second row's filter 2 adds the byte
    // above: 1, 1, 1 under 10, 20, 30 gives 11, 21, 31, the 0x0b151f expected in the test.
    Bytes raw = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    // Two zlib header bytes, then 0x01 for a final stored block, then the length and its
    // complement, low byte first. The fixed high bytes 0 and 0xff hold only while raw stays under
    // 256 bytes.
    Bytes z = {0x78, 0x01, 0x01, std::uint8_t(raw.size()), 0, std::uint8_t(~raw.size()), 0xff};
    z.insert(z.end(), raw.begin(), raw.end());
    z.insert(z.end(), {0, 0, 0, 0}); // the checksum, which the decoder does not need
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&png](const char* type, const Bytes& body) {
        const std::uint32_t n = std::uint32_t(body.size());
        // The length is big-endian and counts the body alone, without type or CRC.
        png.insert(png.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                               std::uint8_t(n)});
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        png.insert(png.end(), {0, 0, 0, 0}); // CRC, not checked either
    };
    // Width 3, height 2, 8 bits per channel, colour type 2 for RGB, and no interlacing in the last
    // byte.
    chunk("IHDR", {0, 0, 0, 3, 0, 0, 0, 2, 8, 2, 0, 0, 0});
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

TEST_F(GuiTest, PngFormDecodesAndEveryDamagedCopyGivesAnEmptyBitmap) {
    const Bytes png = tinyPng();
    CBitmap* bitmap = new CBitmap(png.data(), png.size());
    ASSERT_TRUE(bitmap->isLoaded());
    ASSERT_EQ(bitmap->getWidth(), 3);
    ASSERT_EQ(bitmap->getHeight(), 2);
    const CPixel want[6] = {0x0a141e, 0x28323c, 0x46505a, 0x0b151f, 0x2a343e, 0x49535d};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bitmap->getPixels()[i], want[i]) << i;
    bitmap->forget();

    // Even the longest cut, which lacks just the last byte of IEND's CRC, must fail: the CRC is
    // not checked but has to be there.
    for (std::size_t cut = 0; cut < png.size(); ++cut) {
        CBitmap* truncated = new CBitmap(png.data(), cut);
        EXPECT_FALSE(truncated->isLoaded()) << cut;
        truncated->forget();
    }
    const struct {
        std::size_t at;
        std::uint8_t value;
        const char* what;
    } damage[] = {{24, 16, "16 bits per channel"}, {25, 3, "a palette image"},
                  {28, 1, "interlaced"},           {19, 0, "no width"},
                  {41, 0x79, "a zlib header"},     {43, 7, "a reserved block type"},
                  {44, 0x12, "a stored length"},   {48, 5, "an unknown row filter"}};
    // Offsets count from the file's start: the IHDR body begins at 16, the IDAT body at 41 and the
    // first row's filter byte at 48. A change to tinyPng() that moves bytes must move these too.
    // Each round damages a fresh copy, so one fault at a time is tested.
    for (const auto& d : damage) {
        Bytes bad = png;
        bad[d.at] = d.value;
        CBitmap* broken = new CBitmap(bad.data(), bad.size());
        EXPECT_FALSE(broken->isLoaded()) << d.what;
        broken->forget();
    }
}

} // namespace
