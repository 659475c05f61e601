// The about box: a splash screen that also writes the version line across its image.
#pragma once

#include "platform/gui/ccontrols.h"

namespace talvo {

class VersionSplash : public gui::CSplashScreen {
public:
    // textOffset: top-left corner of the version line, relative to the shown rectangle's.
    VersionSplash(const gui::CRect& size, gui::CControlListener* listener, long tag,
                  gui::CBitmap* background, const gui::CRect& toDisplay, const gui::CPoint& offset,
                  const gui::CPoint& textOffset);
    ~VersionSplash() override = default;

    void draw(gui::CDrawContext* context) override;

    // The version line's rectangle in frame pixels for the current view rectangle.
    gui::CRect getTextRect() const;

private:
    gui::CPoint textOffset;
};

} // namespace talvo
