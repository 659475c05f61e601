// The editor's about box: its version line drawn over the widget layer's splash screen.
#include "tests/support/gui_fixture.h"

#include "editor/version_splash.h"

#include <algorithm>
#include <vector>

using namespace gui;
using namespace guitest;

namespace {

class SplashTest : public GuiTest {};

// The about box placed as the editor places it, on a panel of the editor's size.
TEST_F(SplashTest, VersionLineIsDrawnAcrossTheAboutBox) {
    const CPixel paper = 0xf0f0e0;
    resources()[181] = makeBmp24(
        280, 210, [&](int, int) { return paper; }, false, true);
    resources()[178] = makeBmp24(
        640, 580, [](int x, int y) { return CPixel(x ^ y) & 0x3f3f3f; }, false, true);
    {
        RecordingFrame frame(log, 640, 580);
        CBitmap* panel = new CBitmap(178);
        frame.setBackground(panel);
        panel->forget();
        CBitmap* box = new CBitmap(181);
        auto* about =
            new talvo::VersionSplash(CRect(215, 15, 439, 127), &listener, 62, box,
                                     CRect(188, 0, 468, 210), CPoint(0, 0), CPoint(0, 120));
        box->forget();
        frame.addView(about);
        frame.redraw();
        std::vector<CPixel> hidden(frame.getSurface(), frame.getSurface() + 640 * 580);

        frame.onMouseDown(CPoint(300, 50), kLButton);
        ASSERT_EQ(about->getValue(), 1.0f);
        EXPECT_EQ(about->getTextRect(), CRect(188, 120, 468, 135));
        int ink = 0, minX = 640, maxX = -1;
        for (int y = 0; y < 210; ++y)
            for (int x = 188; x < 468; ++x) {
                CPixel p = frame.getPixel(x, y);
                if (p == paper)
                    continue;
                ASSERT_TRUE(CRect(188, 120, 468, 135).pointInside(CPoint(x, y))) << x << "," << y;
                ++ink;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        EXPECT_GT(ink, 50);
        EXPECT_NEAR((minX + maxX + 1) / 2.0, 328.0, 2.0) << "centred across the box";

        // Exactly "Version 0.15" in font 4, black, centred in the text rectangle.
        std::vector<CPixel> expected(280 * 15, paper);
        CDrawContext line(expected.data(), 280, 15);
        line.setFont(kNormalFontSmall);
        line.setFontColor(kBlackCColor);
        line.drawString("Version 0.15", CRect(0, 0, 280, 15));
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 280; ++x)
                ASSERT_EQ(frame.getPixel(188 + x, 120 + y), expected[std::size_t(y * 280 + x)]);

        // Hidden again, the panel is as it was: the logo shows through.
        frame.onMouseDown(CPoint(200, 200), kLButton);
        EXPECT_EQ(std::vector<CPixel>(frame.getSurface(), frame.getSurface() + 640 * 580), hidden);
    }
    resources().erase(181);
    resources().erase(178);
}

} // namespace
