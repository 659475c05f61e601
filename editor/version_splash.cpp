/*
 * Draws the splash image through the base class and then writes one centred version line over it,
 * at a stored offset from the shown rectangle that is applied anew at each draw.
 */
#include "editor/version_splash.h"

#include <cmath>
#include <cstdio>

namespace talvo {

namespace {

constexpr double kVersionNumber = 0.15;
constexpr int kVersionLineHeight = 15; // pixels
constexpr int kVersionFont = gui::kNormalFontSmall;

} // namespace

VersionSplash::VersionSplash(const gui::CRect& viewSize, gui::CControlListener* owner,
                             long controlTag, gui::CBitmap* bitmap, const gui::CRect& displayRect,
                             const gui::CPoint& imageOffset, const gui::CPoint& versionOffset)
    : gui::CSplashScreen(viewSize, owner, controlTag, bitmap, displayRect, imageOffset),
      textOffset(versionOffset) {}

gui::CRect VersionSplash::getTextRect() const {
    int left = toDisplay.left + textOffset.x;
    int top = toDisplay.top + textOffset.y;
    // The width comes from the view's `size`, not from `toDisplay`, and the text is centred within
    // that width.
    return gui::CRect(left, top, left + size.width(), top + kVersionLineHeight);
}

void VersionSplash::draw(gui::CDrawContext* context) {
    if (getValue() == 0.0f || !isShown() || !context)
        return;
    gui::CSplashScreen::draw(context);
    // "Version %0.2f" of the version number, built from whole hundredths so that a host's
    // numeric locale cannot turn the point into a comma.
    long hundredths = std::lround(kVersionNumber * 100.0);
    char line[32];
    // Here 0.15 becomes 15 hundredths, and 15 / 100 = 0 with 15 % 100 = 15 gives "Version 0.15";
    // the 02 keeps the zero in a number such as 1.05.
    std::snprintf(line, sizeof line, "Version %ld.%02ld", hundredths / 100, hundredths % 100);
    context->setFont(kVersionFont);
    context->setFontColor(gui::kBlackCColor);
    context->drawString(line, getTextRect(), false, gui::kCenterText);
}

} // namespace talvo
