// Draws a sample frame of the widget layer (knobs, an indicator with its switch, a text field and
// the about box shown) and writes it as a PNG. Regenerate the committed picture with
//
//     cmake --build --preset release --target widgets_png
//
// which runs this program as: gui_sample docs/widgets.png
// All images are drawn here in code; the output is the same on every machine.
#include "editor/version_splash.h"
#include "platform/gui/headless/png_writer.h"
#include "platform/gui/vstgui.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace gui;

namespace {

// The frame, the background and the PNG all use this one size, so a change here reaches the three
// of them together.
constexpr int kW = 560, kH = 240;
constexpr CPixel kPanel = 0x2b3036;

// Blends each 8-bit channel on its own, from a at t = 0 to b at t = 1. Halfway from 0x2b3036 to
// 0x50565e, red is (43 + 80) / 2 = 61.5, rounded to 62, and the result is 0x3e434a. t has to stay
// within 0 to 1, or a channel could spill into its neighbour.
CPixel mix(CPixel a, CPixel b, double t) {
    auto ch = [&](int s) {
        double v = ((a >> s) & 255) * (1.0 - t) + ((b >> s) & 255) * t;
        return CPixel(std::lround(v)) << s;
    };
    return ch(16) | ch(8) | ch(0);
}

// Coverage of a shape by 4 x 4 supersampling of a point test.
double coverage(int x, int y, const std::function<bool(double, double)>& inside) {
    int hits = 0;
    // The sample points lie 0.125, 0.375, 0.625 and 0.875 into the pixel both ways. A vertical
    // edge through the pixel's middle therefore hits 8 of 16 and gives 0.5.
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
            hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0);
    return hits / 16.0;
}

// Stacks the frames from top to bottom, each 40 x 30, the size main gives its knobs. At least two
// frames are needed, because the angle divides by frames - 1. The caller gets a reference and has
// to give it up with forget().
CBitmap* knobStrip(int frames) {
    const int w = 40, h = 30;
    CBitmap* strip = new CBitmap(w, h * frames);
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < frames; ++k) {
        // The sweep covers 270 degrees with both ends included: five frames stand at -135, -67.5,
        // 0, 67.5 and 135 degrees. Zero points straight up, and as y grows downwards, the cosine
        // is negated.
        double angle = (-135.0 + 270.0 * k / (frames - 1)) * pi / 180.0;
        double px = std::sin(angle), py = -std::cos(angle);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double cx = 20.0, cy = 15.0;
                double body = coverage(x, y, [&](double u, double v) {
                    return (u - cx) * (u - cx) + (v - cy) * (v - cy) < 12.5 * 12.5;
                });
                double rim = coverage(x, y, [&](double u, double v) {
                    double d = std::sqrt((u - cx) * (u - cx) + (v - cy) * (v - cy));
                    return d < 12.5 && d > 11.0;
                });
                double pointer = coverage(x, y, [&](double u, double v) {
                    // The offset from the centre is split into a part along the pointer and a part
                    // across it. The pointer becomes a bar from 3 to 11 pixels out and 2.2 wide,
                    // whatever the angle.
                    double along = (u - cx) * px + (v - cy) * py;
                    double across = (u - cx) * -py + (v - cy) * px;
                    return along > 3.0 && along < 11.0 && std::fabs(across) < 1.1;
                });
                // The order is that of the layers: body on panel, rim on body, pointer on top.
                // Using coverage as the blend factor smooths the edges, and pixels outside the
                // body stay exactly kPanel.
                CPixel p = mix(kPanel, 0x50565e, body);
                p = mix(p, 0x8a929c, rim);
                p = mix(p, 0xf2f2f2, pointer);
                strip->getPixels()[(k * h + y) * w + x] = p;
            }
    }
    return strip;
}

// Two 52 x 39 frames, the dark lamp above the lit one. The face is 26 x 16 pixels with a margin
// around it in the panel colour, so the frame does not show against the section.
CBitmap* indicatorStrip() {
    const int w = 52, h = 39;
    CBitmap* strip = new CBitmap(w, h * 2);
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool face = x >= 13 && x < 39 && y >= 11 && y < 27;
                bool edge = face && (x == 13 || x == 38 || y == 11 || y == 26);
                CPixel p = kPanel;
                if (face)
                    p = k ? 0xd8281e : 0x3a1c1a;
                // Written after the face, so the dark outline replaces its outermost pixels in
                // both frames.
                if (edge)
                    p = 0x15181b;
                strip->getPixels()[(k * h + y) * w + x] = p;
            }
    return strip;
}

// The text gets a box 80 wide around centreX. Captions in a row can be 60 apart, so their boxes
// overlap by 20 and long texts would run into each other.
void caption(CDrawContext& c, const char* text, int centreX, int top) {
    c.setFont(kNormalFontSmall);
    c.setFontColor(CColor{220, 224, 230});
    c.drawString(text, CRect(centreX - 40, top, centreX + 40, top + 14));
}

CBitmap* panel() {
    CBitmap* bitmap = new CBitmap(kW, kH);
    // The gradient has to be complete before any text or frame is drawn, since the context below
    // writes into these same pixels.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            bitmap->getPixels()[y * kW + x] = mix(0x3a4047, 0x1e2226, double(y) / kH);
    CDrawContext c(bitmap->getPixels(), kW, kH);
    // The section is the knobs' own panel colour, as the frames of their strips are.
    c.setFillColor(CColor{0x2b, 0x30, 0x36});
    c.fillRect(CRect(8, 8, 252, 232));
    c.setFrameColor(CColor{90, 98, 108});
    c.drawRect(CRect(8, 8, 252, 232));
    c.setFont(kNormalFontBig);
    c.setFontColor(CColor{240, 240, 240});
    c.drawString("Dcf", CRect(8, 12, 252, 30));
    // These centres repeat the x values of the knobs in main, and 80 is five pixels below the
    // knobs' lower edge at 75. Moving a knob means moving its caption too.
    caption(c, "Type", 40, 80);
    caption(c, "Cutoff", 100, 80);
    caption(c, "Q", 160, 80);
    caption(c, "Volume", 220, 80);
    caption(c, "Lfo Wave", 40, 150);
    caption(c, "Norm", 100, 150);
    caption(c, "Transpose", 190, 150);
    return bitmap;
}

// The size has to match the 280 x 210 rectangle main gives the splash for the opened box, 270 to
// 550 by 15 to 225.
CBitmap* aboutBox() {
    const int w = 280, h = 210;
    CBitmap* bitmap = new CBitmap(w, h);
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            CPixel p = mix(0xf4f1e8, 0xdcd6c8, double(y) / h);
            // A phase-modulated sine across the middle, one pixel and a bit thick.
            double ink = coverage(x, y, [&](double u, double v) {
                if (u < 30 || u > 250)
                    return false;
                double t = (u - 30) / 220.0;
                double phase = 2 * pi * 4 * t + 1.2 * std::sin(2 * pi * t);
                // The slope of the curve in pixels per pixel, by the chain rule. Its sign is left
                // out because only the square is used.
                double slope = 18.0 * std::cos(phase) *
                               (2 * pi * 4 + 1.2 * 2 * pi * std::cos(2 * pi * t)) / 220.0;
                double line = 92.0 - 18.0 * std::sin(phase);
                // A vertical distance overstates the distance to a steep line, so the limit grows
                // with the slope. At t = 0 the slope is about 2.67 and the limit 0.9 * 2.85 =
                // 2.57, which keeps the stroke equally thick on flanks and crests.
                return std::fabs(v - line) < 0.9 * std::sqrt(1.0 + slope * slope);
            });
            p = mix(p, 0x9a3322, ink);
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                p = 0x4a4038;
            bitmap->getPixels()[y * w + x] = p;
        }
    CDrawContext c(bitmap->getPixels(), w, h);
    c.setFont(kNormalFontVeryBig);
    c.setFontColor(CColor{60, 50, 44});
    c.drawString("Talvo", CRect(0, 18, w, 42));
    c.setFont(kNormalFontSmaller);
    c.setFontColor(CColor{90, 80, 70});
    c.drawString("three oscillators, one voice", CRect(0, 42, w, 56));
    c.setFont(kNormalFontVerySmall);
    c.drawString("Bitmaps and widgets drawn in software", CRect(0, 150, w, 162));
    c.drawString("Liberation Sans glyphs, embedded", CRect(0, 164, w, 176));
    c.drawString("Click the box to close it", CRect(0, 178, w, 190));
    return bitmap;
}

} // namespace

// Exits with 2 for a wrong argument count, 1 when the picture cannot be written and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_sample OUTPUT.png\n");
        return 2;
    }
    {
        CFrame frame(CRect(0, 0, kW, kH), nullptr, nullptr);
        CBitmap* background = panel();
        frame.setBackground(background);
        // Bitmaps are reference counted: once the frame or a widget has been given one, the
        // creator's own reference is dropped. The same pattern follows for each strip below.
        background->forget();

        CBitmap* about = aboutBox();
        // The first rectangle is the logo area, which contains the point (400, 100) clicked
        // further down. The second is where the box opens.
        auto* splash =
            new talvo::VersionSplash(CRect(300, 60, 500, 180), nullptr, 62, about,
                                     CRect(270, 15, 550, 225), CPoint(0, 0), CPoint(0, 120));
        about->forget();
        frame.addView(splash);

        struct Knob {
            int x, frames;
            float value;
        };
        // x is the knob's centre, so 40 gives a view from 20 to 60. The frame count goes to both
        // the strip and the knob, which have to agree on it.
        const Knob knobs[] = {{40, 2, 1.0f}, {100, 100, 0.4f}, {160, 32, 0.25f}, {220, 32, 0.8f}};
        for (const Knob& k : knobs) {
            CBitmap* strip = knobStrip(k.frames);
            auto* knob =
                new CAnimKnob(CRect(k.x - 20, 45, k.x + 20, 75), nullptr, 0, k.frames, 30, strip);
            strip->forget();
            knob->setValue(k.value);
            frame.addView(knob);
        }
        CBitmap* five = knobStrip(5);
        auto* wave = new CAnimKnob(CRect(20, 115, 60, 145), nullptr, 0, 5, 30, five);
        five->forget();
        // The fourth of five evenly spaced positions: 0, 0.25, 0.5, 0.75 and 1.
        wave->setValue(0.75f);
        frame.addView(wave);

        CBitmap* lamp = indicatorStrip();
        auto* indicator = new CMovieBitmap(CRect(74, 111, 126, 150), nullptr, 62, 2, 39, lamp);
        lamp->forget();
        indicator->setValue(1.0f);
        frame.addView(indicator);
        // Lies over the lamp's face, which starts at 74 + 13 = 87 and 111 + 11 = 122, and has no
        // bitmap of its own.
        frame.addView(new COnOffButton(CRect(88, 123, 113, 138), nullptr, 49, nullptr));

        auto* field =
            new CTextEdit(CRect(178, 124, 202, 136), nullptr, 2, "12", nullptr, kSunkenFrameStyle);
        frame.addView(field);

        frame.redraw();
        // Show the about box as a click on the logo does.
        frame.onMouseDown(CPoint(400, 100), kLButton);
        frame.onMouseUp(CPoint(400, 100), 0);

        // The surface is read after the clicks, so the picture includes the opened box.
        if (!writePng(argv[1], frame.getSurface(), kW, kH)) {
            std::fprintf(stderr, "gui_sample: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
